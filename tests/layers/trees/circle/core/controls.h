/*
 * Declares controls_volume, which audio.cpp reaches through an angle-bracket include.
 */
#pragma once
#include "layer.h"
int controls_volume();
