// The sound layer's include guard: every sound header includes it, so that a sound header
// reached from the effects, by any include path, stops the build. Deliberately without
// #pragma once: it checks at every include. Compile-time only; no state.
#if defined(DEMO_LAYER_EFFECTS)
#error "the effects include no sound header"
#endif
#if defined(DEMO_LAYER_BASE)
#error "the base layer includes no sound header"
#endif
