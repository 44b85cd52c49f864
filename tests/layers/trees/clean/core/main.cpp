// Fixture for the layer check: every allowed form, which must pass.
#include "../effects/maf.h"
#include <music/pt.h>
#include "sound/sd.h"
#include <SDL.h>
