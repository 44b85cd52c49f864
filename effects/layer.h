// The effects layer's include guard: every effects header includes it, so that an effects
// header reached from the music or sound layer, by any include path, stops the build.
// Deliberately without #pragma once: it checks at every include. Compile-time only.
#if defined(DEMO_LAYER_SOUND) || defined(DEMO_LAYER_MUSIC)
#error "the music and sound layers never include an effects header"
#endif
#if defined(DEMO_LAYER_BASE)
#error "the base layer includes no effects header"
#endif
