// Fixture for the layer check: breaks the layer rule in one way, and only in that one.
#include "../core/scene.h"
int layer_fixture;
