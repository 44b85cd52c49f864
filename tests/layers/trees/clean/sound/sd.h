// Fixture for the layer check: every allowed form, which must pass.
#pragma once
#include "layer.h"
#include "../base/rand.h"
