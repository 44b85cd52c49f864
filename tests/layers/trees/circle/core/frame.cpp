/*
 * Frame's link in the cycle: includes the audio header and calls audio_play, closing it.
 */
#include "core/frame.h"
#include "core/audio.h"
void frame_pass() { audio_play(); }
