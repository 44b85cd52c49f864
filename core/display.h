// What the demo asks of the display around SDL's start: that there is one to open,
// sdl12-compat's scaling and sync, and a full screen that covers the screen also where no
// window manager makes it so.
#pragma once
#include "layer.h"
#include <SDL/SDL.h>
#include <string>

// True when SDL can open a picture: the user chose a video driver (SDL_VIDEODRIVER), or
// an X display (DISPLAY) or a Wayland socket ($XDG_RUNTIME_DIR/$WAYLAND_DISPLAY, by
// default wayland-0) is there. Otherwise *why says what was looked for.
bool display_available(std::string* why);

// Nearest-neighbour scaling and vertical sync for sdl12-compat, unless the user has set
// them. Before SDL_Init.
void display_hints();

// After a full-screen SDL_SetVideoMode on X11 without a window manager, whose help SDL
// relies on to size a full-screen window, moves the window over the whole screen
// itself. Does nothing elsewhere.
void display_cover_screen(SDL_Surface* screen);
