// Entry, start-up and the frame loop: picks window or full screen, loads the data,
// starts SDL and the music, then draws and presents frames on a 20-ms clock until
// Escape, a mouse click, a stop signal or the end of the script, handing the live
// controls' keys to core/controls. Owns the SDL platform's audio-callback wrapper (the
// live volume). Main thread only; the wrapper runs on SDL's audio thread.
#include "core/main.h"

#include "core/canvas.h"
#include "core/controls.h"
#include "core/datadir.h"
#include "core/display.h"
#include "core/loader.h"
#include "core/present.h"
#include "core/scene.h"
#include "effects/video.h"
#include "music/cool_vek.h"
#include "music/pt.h"
#include "sound/sd.h"
#include "sound/sd_dsp16.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>

volatile std::sig_atomic_t fl_stop_requested = 0;

namespace {

// The frame clock counts the music's ticks.
constexpr std::uint32_t TICK_MS = VEK_TICK_MS;
constexpr std::int32_t TICKS_PER_SECOND = VEK_TICKS_PER_SECOND;

std::uint32_t sdl_getticks() { return SDL_GetTicks(); }
void sdl_delay(std::uint32_t ms) { SDL_Delay(ms); }
void sdl_init()
{
    display_hints();
    SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO);
}

void on_stop_signal(int sig) { fl_stop_requested = sig; }

// The SDL audio device's callback as the music interface installed it, and its format;
// the device is opened with volume_callback in its place, so that the live main volume
// acts on the output only.
void (*device_callback)(void*, Uint8*, int);
bool device_sixteen;

void volume_callback(void* userdata, Uint8* stream, int len)
{
    device_callback(userdata, stream, len);
    controls_scale_output(stream, len, device_sixteen);
}

int open_audio_with_volume(SDL_AudioSpec* desired, SDL_AudioSpec* obtained)
{
    SDL_AudioSpec spec = *desired;
    device_callback = spec.callback;
    device_sixteen = spec.format != AUDIO_U8;
    spec.callback = volume_callback;
    return SDL_OpenAudio(&spec, obtained);
}

// Answers the device menu with "2" (SDL audio at 44100 Hz) through standard input;
// when that device cannot open, the no-sound device with its timer clock runs the
// music instead, and one line on standard error says so.
void sdl_open_music()
{
    // With standard input closed, a stream on /dev/null takes its place so that the
    // pushed-back answer has somewhere to live.
    bool have_stdin = fcntl(0, F_GETFD) != -1 || std::freopen("/dev/null", "r", stdin);
    if (have_stdin) {
        std::ungetc('\n', stdin);
        std::ungetc('2', stdin);
        auto* saved_open = dsp16_openaudio;
        dsp16_openaudio = open_audio_with_volume;
        const bool opened = vek_init() != 0;
        dsp16_openaudio = saved_open;
        if (opened)
            return;
    }
    std::fprintf(stderr, "demo: sound is off, the audio device cannot be opened: %s\n",
                 *sd_errorstr ? SDL_GetError() : "no answer to the device menu");
    vek_open_device('0');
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
        std::fprintf(stderr, "demo: cannot open a %dx%d video mode: %s\n", SCREEN_W, SCREEN_H, SDL_GetError());
        return nullptr;
    }
    display_cover_screen(screen);
    SDL_WM_SetCaption("Quendal by Tovu & Kestrow", nullptr);
    SDL_ShowCursor(0);
    clear_surface(screen);
    return screen;
}

// The no-sound device's clock is a timer: held off, it is removed and later set again;
// held before the music starts, it is removed as soon as the start sets it.
bool timer_held;

void sdl_lock_music(bool locked)
{
    if (laite != 0) {
        if (locked)
            SDL_LockAudio();
        else
            SDL_UnlockAudio();
    } else if (locked && !timer_held) {
        if (screenHz.load() != 0)
            vek_set_timer(0, nullptr);
        timer_held = true;
    } else if (!locked && timer_held) {
        timer_held = false;
        if (screenHz.load() != 0)
            vek_set_timer(static_cast<std::uint32_t>(jacaja), timeri);
    }
}

void sdl_start_music(std::int32_t screen_hz)
{
    vek_start(screen_hz);
    if (laite == 0 && timer_held)
        vek_set_timer(0, nullptr);
}

void sdl_pause_music(bool paused)
{
    if (laite != 0)
        SDL_PauseAudio(paused ? 1 : 0);
    else
        sdl_lock_music(paused);
}

void sdl_music_moved(std::uint32_t) {}

// Effects' tables that start-up builds, in their order.
void prepare_effects()
{
    for (const scene_effect& effect : scene_effects)
        effect.init();
}

}  // namespace

const frame_platform fl_sdl_platform = {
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
    .quit = SDL_Quit,
    .lock_music = sdl_lock_music,
    .pause_music = sdl_pause_music,
    .music_moved = sdl_music_moved,
};
frame_platform fl_platform = fl_sdl_platform;

std::uint32_t choose_videoflags(int argc, char** argv)
{
    std::uint32_t flags = SDL_HWSURFACE | SDL_DOUBLEBUF | SDL_FULLSCREEN;
    if (argc == 2 && std::strcmp(argv[1], "-w") == 0)
        flags = SDL_HWSURFACE | SDL_DOUBLEBUF;
    if (argc > 0 && argv[0]) {
        std::size_t n = std::strlen(argv[0]);
        if (n > 0 && argv[0][n - 1] == 'w')
            flags ^= SDL_FULLSCREEN;
    }
    return flags;
}

void frame_clock_start(frame_state& s)
{
    s = frame_state{};
    s.start_ticks = fl_platform.getticks();
}

bool frame_events(const frame_state* s)
{
    bool quit = false;
    SDL_Event e;
    while (fl_platform.pollevent(&e)) {
        if (e.type == SDL_MOUSEBUTTONDOWN)
            quit = true;
        else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE)
            quit = true;
        else if (e.type == SDL_KEYDOWN && s && controls_armed())
            controls_key(e.key.keysym.sym, *s);
    }
    return quit || fl_stop_requested;
}

int frame_draw(frame_state& s, std::int32_t frametime, std::int32_t position, scene_step_fn scene)
{
    s.video_steps = (VIDEO_FRAMES_PER_SECOND * (frametime - s.last_frametime)) / TICKS_PER_SECOND;
    s.last_frametime = frametime;
    s.position = position;
    displaybuf = buf;
    const int end = scene(frametime, position, s.video_steps);
    s.drawn++;
    return end;
}

void frame_pass(frame_state& s, SDL_Surface* screen)
{
    if (frame_events(&s))
        s.quit = true;
    if (controls_before_clock(s)) {
        s.frametime = static_cast<std::int32_t>((fl_platform.getticks() - s.start_ticks) / TICK_MS);
        if (s.frametime > s.last_frametime + 1) {
            if (frame_draw(s, s.frametime, fl_platform.position(), fl_platform.scene) && !controls_show_ended())
                s.quit = true;
        }
    }
    controls_after_draw();
    fl_platform.present(screen);
    controls_after_present(s);
}

void frame_pace(const frame_state& s)
{
    if (controls_clock_stopped()) {
        fl_platform.delay(TICK_MS);
        return;
    }
    std::uint32_t due = s.start_ticks + TICK_MS * static_cast<std::uint32_t>(s.frametime + 1);
    auto wait = static_cast<std::int32_t>(due - fl_platform.getticks());
    if (wait > 0)
        fl_platform.delay(static_cast<std::uint32_t>(wait));
}

bool music_started()
{
    // The music's position reads VEK_POSITION_BEFORE_START (-37) until its first row;
    // compared unsigned, a negative report keeps waiting too.
    return static_cast<std::uint32_t>(fl_platform.position()) <= 100;
}

bool wait_first_row()
{
    while (!music_started()) {
        if (fl_stop_requested)
            return false;
        fl_platform.delay(1);
    }
    return true;
}

int frame_loop(frame_state& s, SDL_Surface* screen)
{
    for (;;) {
        frame_pass(s, screen);
        if (s.quit)
            return s.drawn;
        frame_pace(s);
    }
}

void install_stop_handlers(bool hangup)
{
    struct sigaction sa{};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    if (hangup)
        sigaction(SIGHUP, &sa, nullptr);
}

void fl_reset()
{
    fl_stop_requested = 0;
}

int demo_prepare(const char* program)
{
    if (readall() != 0) {
        std::puts("Problem loading datas");
        data_report(stderr, program);
        return 1;
    }
    prepare_effects();
    return 0;
}

int demo_load_music(const char* program)
{
    if (vek_get(musakki, musakki_size, musakki_size + LOAD_SPARE))
        return 0;
    std::fprintf(stderr, "%s: cannot play %stehas2.mod: %s\n", program, data_tried.back().dir.c_str(), pt_errorstr);
    return 1;
}

SDL_Surface* demo_start(int argc, char** argv, const char* program)
{
    std::uint32_t videoflags = choose_videoflags(argc, argv);
    if (demo_prepare(program) != 0)
        return nullptr;
    // A stop signal while the data loaded: SDL need not start at all.
    if (fl_stop_requested)
        return nullptr;

    fl_platform.init();
    fl_platform.open_music();
    if (demo_load_music(program) != 0) {
        fl_platform.quit();
        return nullptr;
    }
    SDL_Surface* screen = fl_platform.open_video(videoflags);
    if (!screen) {
        fl_platform.quit();
        return nullptr;
    }
    burnpalette(1, 0);

    if (ctl_options.enabled)
        controls_arm();
    fl_platform.start_music(TICKS_PER_SECOND);
    return screen;
}

int demo_run(int argc, char** argv, const char* program)
{
    SDL_Surface* screen = demo_start(argc, argv, program);
    if (!screen)
        return fl_stop_requested ? 0 : 1;
    if (controls_jump_pending() || wait_first_row()) {
        frame_state s;
        frame_clock_start(s);
        frame_loop(s, screen);
    }
    fl_platform.quit();
    return 0;
}

int demo_main(int argc, char** argv)
{
    // First of all, so that Ctrl-C or kill at any moment, also while the data loads or
    // SDL starts, ends the demo as Escape does: SDL keeps handlers it finds in place.
    install_stop_handlers();
    // Standard output closed at the far end (demo | true) must not kill the demo while it
    // answers its own device menu; the write fails and is ignored instead.
    std::signal(SIGPIPE, SIG_IGN);
    // Without a display SDL would fall back to its offscreen driver and play unseen.
    std::string why;
    if (!display_available(&why)) {
        std::fprintf(stderr, "demo: %s\n", why.c_str());
        return 1;
    }
    fl_platform = fl_sdl_platform;
    return demo_run(argc, argv, "demo");
}
