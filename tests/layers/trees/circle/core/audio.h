/*
 * Declares audio_play, the cycle's audio link, after including layer.h.
 */
#pragma once
#include "layer.h"
void audio_play();
