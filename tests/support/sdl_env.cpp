// The tests run with SDL's dummy video and audio drivers unless the environment names
// others, so that neither they nor the programs they start need a display or a sound
// card.
#include <cstdlib>

namespace {
const bool dummy_drivers = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();
}  // namespace
