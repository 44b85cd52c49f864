/*
 * Audio's link in the cycle: includes the controls header and calls controls_volume.
 */
#include "audio.h"
#include <core/controls.h>
void audio_play() { controls_volume(); }
