// The start-up in its order, then the frame loop from the song's first row (or from the
// jump to a chosen start), and the end. No state of its own; main thread. Messages begin
// with the program's name.
#include "core/startup.h"

#include "base/cmdline.h"
#include "base/stop.h"
#include "core/canvas.h"
#include "core/controls.h"
#include "core/datadir.h"
#include "core/frame.h"
#include "core/host.h"
#include "core/loader.h"
#include "core/scene.h"
#include "music/cool_vek.h"
#include "music/pt.h"

#include <cstdio>
#include <cstring>

namespace {

// Effects' tables that start-up builds, in their order.
void prepare_effects()
{
    for (const scene_effect& effect : scene_effects)
        effect.init();
}

}  // namespace

bool choose_window(const char* program, bool asked)
{
    const std::size_t n = program ? std::strlen(program) : 0;
    return asked != (n > 0 && program[n - 1] == 'w');
}

std::uint32_t videoflags_for(bool window)
{
    return SDL_HWSURFACE | SDL_DOUBLEBUF | (window ? 0 : SDL_FULLSCREEN);
}

std::uint32_t choose_videoflags(int argc, char** argv)
{
    const bool asked = argc == 2 && std::strcmp(argv[1], "-w") == 0;
    return videoflags_for(choose_window(argc > 0 ? argv[0] : nullptr, asked));
}

bool demo_prepare()
{
    if (!readall_loaded()) {
        std::puts("Problem loading datas");
        data_report(stderr, cmdline_program());
        return false;
    }
    prepare_effects();
    return true;
}

bool demo_load_music()
{
    if (vek_load(musakki, musakki_size, musakki_size + LOAD_SPARE))
        return true;
    std::fprintf(stderr, "%s: cannot play %stehas2.mod: %s\n", cmdline_program(), data_tried.back().dir.c_str(),
                 pt_errorstr);
    return false;
}

SDL_Surface* demo_start(bool window)
{
    const std::uint32_t videoflags = videoflags_for(window);
    if (!demo_prepare())
        return nullptr;
    // A stop signal while the data loaded: SDL need not start at all.
    if (stop_requested)
        return nullptr;
    // Before SDL starts any thread: the landings' process is forked from this one thread.
    controls_begin();

    host.init();
    host.open_music();
    if (!demo_load_music()) {
        host.quit();
        return nullptr;
    }
    SDL_Surface* screen = host.open_video(videoflags);
    if (!screen) {
        host.quit();
        return nullptr;
    }
    burnpalette(1, 0);

    if (controls_options.enabled)
        controls_arm();
    host.start_music(VEK_TICKS_PER_SECOND);
    return screen;
}

int demo_run(bool window)
{
    SDL_Surface* screen = demo_start(window);
    if (!screen) {
        controls_end();
        return stop_requested ? 0 : 1;
    }
    if (controls_jump_pending() || wait_first_row()) {
        frame_state s;
        frame_clock_start(s);
        frame_loop(s, screen);
    }
    controls_end();
    host.quit();
    return 0;
}
