// The music layer's include guard: every music header includes it, so that a music header
// reached from the sound layer or the effects, by any include path (relative, angle or
// plain), stops the build. Deliberately without #pragma once: it checks at every include.
// Compile-time only; no state.
#if defined(DEMO_LAYER_SOUND)
#error "a music header is above the sound layer"
#endif
#if defined(DEMO_LAYER_EFFECTS)
#error "the effects include no music header"
#endif
#if defined(DEMO_LAYER_BASE)
#error "the base layer includes no music header"
#endif
