// Fixture for the layer check: a layer header without its guard.
#pragma once
int layer_fixture;
