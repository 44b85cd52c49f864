// What the demo asks of the display around SDL's start: that there is one to open,
// sdl12-compat's scaling and sync, a full screen that covers the screen also where no
// window manager makes it so, and an end of its own when the X display fails it.
#pragma once
#include "layer.h"
#include <SDL/SDL.h>
#include <string>

// True when SDL can open a picture: the user chose a video driver (SDL_VIDEODRIVER), or
// the X display that DISPLAY names takes a connection, or a Wayland socket
// ($XDG_RUNTIME_DIR/$WAYLAND_DISPLAY, by default wayland-0) is there. Otherwise *why says
// what was looked for, naming the display that did not answer.
bool display_available(std::string* why);

// Nearest-neighbour scaling and vertical sync for sdl12-compat, and SDL's software
// renderer where OpenGL would draw with the processor, unless the user has set them.
// Before SDL_Init.
void display_hints();

// After a full-screen SDL_SetVideoMode on X11 without a window manager, whose help SDL
// relies on to size a full-screen window, moves the window over the whole screen
// itself. Does nothing elsewhere.
void display_cover_screen(SDL_Surface* screen);

// From now on an X error (the window destroyed from outside) or a lost X connection (the
// client killed, the server gone) ends the demo: stop_sound, then one line on standard
// error and exit status 1, without running the exit handlers while SDL's threads go on.
// After SDL_Init, which installs SDL's own error handler: SDL's temporary handlers put
// back the one they find, so this one stays.
void display_end_on_x_failure(void (*stop_sound)());
