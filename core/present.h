// Presentation on the SDL video surface.
#pragma once
#include "layer.h"
#include <SDL/SDL.h>

// Locks, presents displaybuf onto the surface, unlocks and flips.
void present_canvas(SDL_Surface* screen);
