// The music interface where it meets SDL: the device menu, the SDL audio device's
// registration, the clock's start on that device or on SDL's timer, the wall clock and the
// close. Apart from the rest of the interface so that a program that pulls the music
// itself (modrender) links none of it, and so none of SDL. No state of its own; main
// thread.
#include "music/cool_vek.h"

#include "sound/sd.h"
#include "sound/sd_dsp16.h"
#include "sound/sd_ns.h"

#include <SDL/SDL.h>

#include <cstdio>

#ifdef __EMSCRIPTEN__
// The browser's SDL has no SDL_SetTimer to point at: the page's entry installs its timer.
int (*vek_set_timer)(std::uint32_t interval, vek_timer_callback callback) = nullptr;
#else
int (*vek_set_timer)(std::uint32_t interval, vek_timer_callback callback) = SDL_SetTimer;
#endif

std::int32_t vek_init()
{
    std::puts("");
    char word[100];
    if (std::scanf("%99s", word) != 1)
        return 0;
    return vek_open_device(word[0]) ? 1 : 0;
}

bool vek_open_device(char choice)
{
    switch (choice) {
    case '0':
        laite = 0;
        sd_ns_init();
        break;
    case '1':
    case '2':
        laite = choice - '0';
        if (!sd_dsp16_init(laite == 1 ? MIX_RATE_8BIT : MIX_RATE_16BIT, mix_newhand))
            return false;
        break;
    default:
        return false;
    }
    vek_start_device();
    return true;
}

bool vek_start(std::int32_t screen_hz)
{
    tix = SDL_GetTicks();
    vek_start_clock(screen_hz);
    if (laite != 0) {
        dsp16_pauseaudio(0);
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_TIMER) < 0)
        return false;
    return vek_set_timer(static_cast<std::uint32_t>(jacaja), timeri) == 0;
}

std::int32_t vek_time()
{
    return static_cast<std::int32_t>((SDL_GetTicks() - tix) / static_cast<std::uint32_t>(jacaja));
}

void vek_close()
{
    if (laite == 0) {
        vek_set_timer(0, nullptr);
    } else {
        sd_stop();
        sd_shutdown();
    }
}
