// The demo on the desktop: SDL's clock, events, window and audio device as the host of
// the start-up and the frame loop (core/host.h), the music heard at 44100 Hz through the
// live volume, and the no-sound device's timer when no audio device opens.
#pragma once
#include "layer.h"

#include "core/host.h"

// SDL's host. The page's entry (web/web_main.cpp) builds its own on it.
extern const host_ops desktop_host;

// The whole demo on SDL, in a window or full screen: stop signals, the display check, then the start-up and the frame
// loop on desktop_host. 1 at once, after one line, when there is no display to open and
// no video driver was chosen (SDL_VIDEODRIVER). Returns the process exit code.
int desktop_main(bool window);

// The timer hold as at program start.
void desktop_reset();
