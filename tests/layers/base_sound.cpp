// Fixture for the layer check: breaks the layer rule in one way, and only in that one.
#include "sound/sd.h"
int layer_fixture;
