// The desktop's host: SDL's clock, events and video surface, the music's audio device at
// 44100 Hz with the live volume around the music's callback, opened and closed by the
// sound keeper's threads (core/sound_keeper.h) so that no sound server holds the show (or,
// when it cannot open, the no-sound device on SDL's timer), and the controls' hold on
// either clock. Owns the no-sound timer's hold and whether the keeper was left waiting on
// the sound server at the end. Main thread; the audio callback runs on SDL's audio thread
// or the keeper's feeder, the timer on SDL's timer thread.
#include "core/desktop.h"

#include "base/cmdline.h"
#include "base/stop.h"
#include "core/audio.h"
#include "core/canvas.h"
#include "core/display.h"
#include "core/present.h"
#include "core/scene.h"
#include "core/sound_keeper.h"
#include "core/startup.h"
#include "music/cool_vek.h"
#include "sound/sd_dsp16.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct desktop_state {
    // The controls hold the no-sound clock by taking its timer away: held before the
    // music starts, the timer is taken away as soon as the start sets it.
    bool timer_held;
    // The end did not wait for the sound keeper, which waits on the sound server: the
    // process ends with _exit (desktop_main).
    bool keeper_left;
};
desktop_state desktop_st;

// The frame loop's nice value where the system allows it: SDL's own for a thread of high
// priority (its audio thread takes -20). A pass draws its picture in a few milliseconds of
// processor time before its tick. Among eight busy loops on two cores a pass waited 3.9 ms
// a run for a processor at nice 0 and 1.3 to 2.9 ms at -10, and the picture's spread
// against its sound was 45 ms at 0 and 14 to 23 ms at -10 (bench/av_sync.sh).
constexpr int FRAME_LOOP_NICE = -10;

// Raises this thread, the frame loop's, to FRAME_LOOP_NICE when it runs at the default 0
// and the system allows it (root, or a nice limit, RLIMIT_NICE, of 30 or more); otherwise
// it stays as it is, as does a demo started niced. Linux keeps the nice value per thread:
// SDL's threads and the sound keeper's, started after this, take it too; the landings'
// process, forked before, does not.
void raise_frame_loop()
{
    errno = 0;
    const int nice_now = getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && nice_now == 0)
        static_cast<void>(setpriority(PRIO_PROCESS, 0, FRAME_LOOP_NICE));
}

std::uint32_t sdl_getticks() { return SDL_GetTicks(); }
void sdl_delay(std::uint32_t ms) { SDL_Delay(ms); }
// Silences the music at once, whichever clock runs it, for an end without SDL_Quit: the
// music's callback runs no more, the no-sound timer is taken away.
void sdl_stop_sound()
{
    if (laite != 0)
        keeper_silence();
    else if (screenHz.load() != 0)
        vek_set_timer(0, nullptr);
}

void sdl_init()
{
    raise_frame_loop();
    display_hints();
    // SDL's audio starts on the sound keeper's thread: a sound server that does not answer
    // would hold SDL_Init. Without its sound the demo plays on (sdl_open_music says so);
    // without its video it cannot show anything.
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "%s: cannot start SDL's video: %s\n", cmdline_program(), SDL_GetError());
        std::exit(1);
    }
    // SDL installs its error handler while it starts (one that calls Xlib's, which exits).
    display_end_on_x_failure(sdl_stop_sound);
}

// The SDL audio device at 44100 Hz, 16-bit, with the live volume between the music and
// the device; when it cannot open, the no-sound device with its timer clock runs the
// music instead, and one line on standard error says so.
void sdl_open_music()
{
    auto* saved_open = dsp16_openaudio;
    dsp16_openaudio = keeper_open;
    dsp16_pauseaudio = keeper_pause_audio;
    const bool opened = vek_open_device('2');
    dsp16_openaudio = saved_open;
    if (opened)
        return;
    std::fprintf(stderr, "%s: sound is off, the audio device cannot be opened: %s\n", cmdline_program(),
                 SDL_GetError());
    static_cast<void>(vek_open_device('0'));   // the no-sound device always registers
}

void clear_surface(SDL_Surface* screen)
{
    SDL_LockSurface(screen);
    auto* p = static_cast<std::uint8_t*>(screen->pixels);
    for (int y = 0; y < screen->h; y++)
        std::memset(p + y * screen->pitch, 0, static_cast<std::size_t>(screen->w) * 4);
    SDL_UnlockSurface(screen);
}

SDL_Surface* sdl_open_video(std::uint32_t flags)
{
    SDL_Surface* screen = SDL_SetVideoMode(SCREEN_W, SCREEN_H, 32, flags);
    if (!screen) {
        std::fprintf(stderr, "%s: cannot open a %dx%d video mode: %s\n", cmdline_program(), SCREEN_W, SCREEN_H,
                     SDL_GetError());
        return nullptr;
    }
    display_cover_screen(screen);
    SDL_WM_SetCaption("Quendal by Tovu & Kestrow", nullptr);
    SDL_ShowCursor(0);
    clear_surface(screen);
    return screen;
}

void sdl_lock_music(bool locked)
{
    if (laite != 0) {
        keeper_lock(locked);
    } else if (locked && !desktop_st.timer_held) {
        if (screenHz.load() != 0)
            vek_set_timer(0, nullptr);
        desktop_st.timer_held = true;
    } else if (!locked && desktop_st.timer_held) {
        desktop_st.timer_held = false;
        if (screenHz.load() != 0)
            vek_set_timer(static_cast<std::uint32_t>(jacaja), timeri);
    }
}

void sdl_start_music(std::int32_t screen_hz)
{
    if (!vek_start(screen_hz)) {
        // The no-sound clock's thread cannot be made (an address-space limit): the music
        // would stand for good. Nothing of the sound is running yet.
        std::fprintf(stderr, "%s: the music cannot start, its clock's thread cannot be made: %s\n",
                     cmdline_program(), SDL_GetError());
        SDL_Quit();
        std::exit(1);
    }
    if (laite == 0 && desktop_st.timer_held)
        vek_set_timer(0, nullptr);
}

void sdl_pause_music(bool paused)
{
    if (laite != 0)
        keeper_pause_audio(paused ? 1 : 0);
    else
        sdl_lock_music(paused);
}

// The ticks mixed from now on play music time ms on: the frame clock finds them so when
// they are heard.
void sdl_music_moved(std::uint32_t ms) { vek_record_moved(static_cast<std::int32_t>(ms)); }

// The end: the sound keeper closes the device; when it waits on the sound server beyond
// its time, only the video is closed here, and the process ends without its exit handlers
// (desktop_main), leaving the keeper and SDL's audio thread waiting: the server drops the
// device's stream when the process's connection closes.
void sdl_quit()
{
    if (keeper_close()) {
        SDL_Quit();
        return;
    }
    desktop_st.keeper_left = true;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
}

}  // namespace

const host_ops desktop_host = {
    .getticks = sdl_getticks,
    .delay = sdl_delay,
    .pollevent = SDL_PollEvent,
    .present = present_canvas,
    .position = vek_position,
    .scene = scene_step,
    .init = sdl_init,
    .open_music = sdl_open_music,
    .open_video = sdl_open_video,
    .start_music = sdl_start_music,
    .quit = sdl_quit,
    .lock_music = sdl_lock_music,
    .pause_music = sdl_pause_music,
    .music_moved = sdl_music_moved,
    .reset = nullptr,   // in the registry as "desktop"
};

void desktop_reset()
{
    desktop_st = desktop_state{};
}

int desktop_main(bool window)
{
    // First of all, so that Ctrl-C or kill at any moment, also while the data loads or
    // SDL starts, ends the demo as Escape does: SDL keeps handlers it finds in place.
    stop_install_handlers();
    // Standard output closed at the far end (demo | true) must not kill the demo when F12
    // names its picture there; the write fails and is ignored instead.
    std::signal(SIGPIPE, SIG_IGN);
    // Without a display SDL would fall back to its offscreen driver and play unseen.
    std::string why;
    if (!display_available(&why)) {
        std::fprintf(stderr, "%s: %s\n", cmdline_program(), why.c_str());
        return 1;
    }
    host = desktop_host;
    const int status = demo_run(window);
    if (desktop_st.keeper_left) {
        const int out = cmdline_finish_stdout(cmdline_program());
        std::fflush(stderr);
        _exit(status != 0 ? status : out);
    }
    return status;
}
