// Fixture for the layer check: every allowed form, which must pass.
#include "pt.h"
#include "../sound/sd.h"
#include <sound/sd.h>
#include "sound/sd.h"
#include <SDL/SDL.h>
