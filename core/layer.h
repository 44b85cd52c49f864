// The core layer's include guard: every core header includes it, so that a core header
// reached from a lower layer (effects, music, sound), by any include path, stops the
// build. Deliberately without #pragma once: it checks at every include. Compile-time only.
#if defined(DEMO_LAYER_EFFECTS) || defined(DEMO_LAYER_MUSIC) || defined(DEMO_LAYER_SOUND)
#error "a core header is above the effects, music and sound layers"
#endif
#if defined(DEMO_LAYER_BASE)
#error "a core header is above the base layer"
#endif
