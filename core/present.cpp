// Puts the canvas that displaybuf points to on the SDL video surface. No state of its
// own; main thread only.
#include "core/present.h"

#include "core/canvas.h"

void present_canvas(SDL_Surface* screen)
{
    SDL_LockSurface(screen);
    present_pixels(screen->pixels, screen->pitch);
    SDL_UnlockSurface(screen);
    SDL_Flip(screen);
}
