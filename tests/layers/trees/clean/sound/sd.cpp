// Fixture for the layer check: every allowed form, which must pass.
#include "sd.h"
#include <SDL/SDL.h>
