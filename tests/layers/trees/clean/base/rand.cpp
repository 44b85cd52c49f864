// Fixture for the layer check: every allowed form, which must pass.
#include "rand.h"
#include <cstdint>
