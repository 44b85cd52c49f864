// Fixture for the layer check: every allowed form, which must pass.
#include "maf.h"
#include "effects/maf.h"
#include <cstdint>
