// Included before every source of the effects and base libraries (-include): they know
// nothing of SDL. SDL's headers cannot be hidden from the include path (<SDL/SDL.h> is
// found under /usr/include), so the base types that every SDL header declares in
// SDL_stdinc.h are poisoned instead: any SDL header, however reached, stops the build.
// Compile-time only; no state.
#pragma GCC poison SDL_bool Uint8 Uint16 Uint32 Sint16 Sint32
