// The demo in a web page: the demo's own start-up on the browser's SDL, with the live
// controls armed, then one frame pass per browser frame; the music and the frame clock
// start on the page's start button. Owns the pass's phase, the audio callback's count and
// the functions the page calls: the same jumps, pause and volume as the desktop's keys.
// Everything here, the audio callback and the no-sound timer included, runs on the page's
// one thread.
#include "core/controls.h"
#include "core/main.h"
#include "core/reset.h"
#include "core/scene.h"
#include "music/cool_vek.h"
#include "sound/sd_dsp16.h"
#include "sound/sd_mix.h"

#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

enum class phase { waiting_first_row, running, ended };

SDL_Surface* screen;
frame_state state;
phase current = phase::waiting_first_row;
std::int32_t music_hz;   // ticks a second the start-up asked for; 0 before
bool music_unpaused;      // by the start button: the audio device is unpaused
// The live controls hold the music (a start elsewhere waits for its jump) or pause it:
// the browser's SDL still asks for buffers then; they get silence and the mixer stands.
bool music_held;
bool music_paused;

// The next presented frame is the first after a start or a jump: the page keeps it.
bool jump_frame_pending;

void (*device_callback)(void*, Uint8*, int);
bool swap_samples;
bool sixteen_bits;
int silence;           // the byte value of silence in the device's format
int audio_calls;
// One console line per this many callbacks (about 1.5 s at 2048 samples and 44100 Hz),
// and one for the first: the page's tests count them.
constexpr int AUDIO_LOG_EVERY = 32;

// Hands the device's callback its buffer, scales it by the live volume, turns
// most-significant-byte-first samples into the browser's order and counts the call. The
// browser's SDL asks for buffers on every browser frame even while the device is paused,
// and throws them away; such a request gets silence here and the mixer does not move, as
// a paused device is never called on the desktop.
void counted_callback(void* userdata, Uint8* stream, int len)
{
    if (!music_unpaused || music_held || music_paused) {
        std::memset(stream, silence, static_cast<std::size_t>(len));
        return;
    }
    device_callback(userdata, stream, len);
    controls_scale_output(stream, len, sixteen_bits);
    if (swap_samples)
        for (int i = 0; i + 1 < len; i += 2)
            std::swap(stream[i], stream[i + 1]);
    audio_calls++;
    if (audio_calls == 1 || audio_calls % AUDIO_LOG_EVERY == 0)
        emscripten_log(EM_LOG_CONSOLE, "audio callback %d", audio_calls);
}

// The browser's SDL plays 16-bit samples only in the machine's own order (least
// significant byte first), so a most-significant-byte-first device is opened in that
// order and its buffers are swapped after the mixer has written them, the conversion
// desktop SDL does itself. Every buffer the browser's SDL schedules is remembered until
// it has played, so that a jump or the end can silence the ones still queued.
int open_audio(SDL_AudioSpec* desired, SDL_AudioSpec* obtained)
{
    SDL_AudioSpec spec = *desired;
    device_callback = spec.callback;
    swap_samples = spec.format == AUDIO_S16MSB;
    sixteen_bits = spec.format != AUDIO_U8;
    silence = spec.format == AUDIO_U8 ? MIX_SILENCE_8BIT : 0;
    if (swap_samples)
        spec.format = AUDIO_S16LSB;
    spec.callback = counted_callback;
    int result = SDL_OpenAudio(&spec, obtained);
    EM_ASM({
        var context = SDL.audioContext;
        if (!context || context.queuedSources) return;
        context.queuedSources = new Set();
        var make = context.createBufferSource.bind(context);
        context.createBufferSource = function() {
            var source = make();
            context.queuedSources.add(source);
            source.addEventListener('ended', function() { context.queuedSources.delete(source); });
            return source;
        };
    });
    return result;
}

// Stops the buffers the browser still has queued; the next one plays at once.
void drop_queued_audio()
{
    EM_ASM({
        var context = SDL.audioContext;
        if (!context || !context.queuedSources) return;
        context.queuedSources.forEach(function(source) { try { source.stop(); } catch (e) {} });
        context.queuedSources.clear();
        if (SDL.audio) SDL.audio.nextPlayTime = 0;
    });
}

// Holds (1) or lets go (0) the sound the browser has queued: the audio context's clock
// stops, so the queued buffers play on from the sample where they stood.
EM_JS(void, hold_audio_output, (int hold), {
    var context = SDL.audioContext;
    if (!context) return;
    if (hold) context.suspend(); else context.resume();
});

// Hands the page the first frame after a start or a jump, drawn at position.
EM_JS(void, report_jump_frame, (int position), {
    if (Module.onJumpFrame) Module.onJumpFrame(position);
});

// The start position the page read from its address before the program loaded; -1 for
// none.
EM_JS(int, page_start_position, (), {
    var p = Module.startPosition;
    return typeof p === 'number' && p >= 0 && p <= 0x7fffffff && Math.floor(p) === p ? p : -1;
});

vek_timer_callback timer_callback;
std::uint32_t timer_interval;
long timer_id;

// Held or paused, the no-sound clock's ticks are skipped.
void timer_fire(void*)
{
    if (!music_held && !music_paused)
        timer_callback(timer_interval);
}

// The no-sound clock's timer: the browser's SDL 1.2 has no SDL_SetTimer, so the clock runs
// on an interval of the page. The callback's answer (its next period) is always the period
// it was given, so the interval keeps it.
int web_set_timer(std::uint32_t interval, vek_timer_callback callback)
{
    if (timer_id != 0)
        emscripten_clear_interval(timer_id);
    timer_id = 0;
    timer_callback = callback;
    timer_interval = interval;
    if (interval != 0 && callback)
        timer_id = emscripten_set_interval(timer_fire, interval, nullptr);
    return 0;
}

// The device menu's answer "2" without standard input; without Web Audio the no-sound
// device runs the music on its timer instead.
void web_open_music()
{
    dsp16_openaudio = open_audio;
    if (vek_open_device('2'))
        return;
    std::fprintf(stderr, "demo: sound is off, the page cannot open its audio output\n");
    vek_open_device('0');
}

// Browsers let sound start only after a user gesture: the request waits for the start
// button.
void web_start_music(std::int32_t screen_hz) { music_hz = screen_hz; }

// On the page's one thread no callback can run while the controls move the music, so
// the hold only keeps the browser's requests from mixing until the jump has landed; the
// no-sound clock's timer just skips its ticks.
void web_lock_music(bool locked) { music_held = locked; }

// The pause: the mixer stands (its buffers are asked for no more) and the browser's audio
// clock stops, so that the queued sound goes on from the sample where it stood.
void web_pause_music(bool paused)
{
    music_paused = paused;
    if (laite != 0) {
        SDL_PauseAudio(paused ? 1 : 0);
        hold_audio_output(paused ? 1 : 0);
    }
}

// After a jump the sound still queued belongs to the old place.
void web_music_moved(std::uint32_t) { drop_queued_audio(); }

// The browser's SDL_Quit leaves the audio stream running; the music ends with the demo.
void web_quit()
{
    SDL_CloseAudio();
    drop_queued_audio();
    web_set_timer(0, nullptr);
    SDL_Quit();
}

void end_demo()
{
    current = phase::ended;
    emscripten_cancel_main_loop();
    if (music_paused)
        hold_audio_output(0);
    music_paused = false;
    fl_platform.quit();
    EM_ASM(if (Module.onDemoEnd) Module.onDemoEnd(););
}

void web_pass()
{
    if (current == phase::waiting_first_row) {
        if (fl_stop_requested) {
            end_demo();
            return;
        }
        // Nothing runs before the start button has started the music's clock, which the
        // jumps' forward runs need too. A start elsewhere then waits for its jump, not
        // for the music's first row.
        if (!music_unpaused || (!controls_jump_pending() && !music_started()))
            return;
        frame_clock_start(state);
        current = phase::running;
    }
    if (controls_jump_pending())
        jump_frame_pending = true;
    frame_pass(state, screen);
    if (state.quit)
        end_demo();
}

// The page's canvas keeps the last picture put on it, unlike a double-buffered screen,
// so only a pass that drew a new frame has something new to present.
bool frame_drawn;

int web_scene(std::int32_t frametime, std::int32_t position, std::int32_t video_steps)
{
    frame_drawn = true;
    return fl_sdl_platform.scene(frametime, position, video_steps);
}

void web_present(SDL_Surface* surface)
{
    if (!frame_drawn)
        return;
    frame_drawn = false;
    fl_sdl_platform.present(surface);
    if (jump_frame_pending) {
        jump_frame_pending = false;
        report_jump_frame(state.position);
    }
}

// The start-up on the browser's platform with the controls armed, up to the music's
// start, from start (a music position, or -1 for the beginning); false when it failed.
bool start_up(std::int32_t start)
{
    fl_platform = fl_sdl_platform;
    fl_platform.open_music = web_open_music;
    fl_platform.start_music = web_start_music;
    fl_platform.quit = web_quit;
    fl_platform.scene = web_scene;
    fl_platform.present = web_present;
    fl_platform.lock_music = web_lock_music;
    fl_platform.pause_music = web_pause_music;
    fl_platform.music_moved = web_music_moved;
    ctl_options.enabled = true;
    ctl_options.start = start >= 0 && start < SCENE_END_POSITION ? start : -1;
    char name[] = "demo";
    char window[] = "-w";
    char* argv[] = {name, window, nullptr};
    screen = demo_start(2, argv, "demo");
    return screen != nullptr;
}

void start_show()
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    music_unpaused = true;
    jump_frame_pending = true;
    vek_start(music_hz);
}

}  // namespace

extern "C" {

// The start button: starts the music, whose first row (or the jump to the start position)
// starts the frame clock. A key pressed on the page before it belongs to no running demo
// and is dropped.
EMSCRIPTEN_KEEPALIVE void web_start()
{
    if (music_unpaused || music_hz == 0 || current == phase::ended)
        return;
    start_show();
}

// The position the show starts at, as the start-up took it from the page; -1 for the
// beginning (none asked for, or one outside the show).
EMSCRIPTEN_KEEPALIVE int web_start_position() { return ctl_options.start; }

// Jumps, carried out by the next pass: to a position (the first frame drawn at or after
// it), or by scene as the desktop's keys: 1 Right, -1 Left, 0 Home.
EMSCRIPTEN_KEEPALIVE void web_seek(int position) { controls_jump(position); }

EMSCRIPTEN_KEEPALIVE void web_jump(int direction)
{
    if (direction > 0)
        controls_next_scene(state);
    else if (direction < 0)
        controls_previous_scene(state);
    else
        controls_home();
}

// Pauses (1) or resumes (0) the music and the picture together, at once: a hidden tab
// gets no more browser frames to run the pass that would do it.
EMSCRIPTEN_KEEPALIVE void web_pause(int on)
{
    if (current != phase::running || controls_paused() == (on != 0))
        return;
    controls_set_pause(on != 0);
    web_pass();
}

EMSCRIPTEN_KEEPALIVE int web_paused() { return controls_paused() ? 1 : 0; }

// Up (1) or down (-1) a volume step, or mute and sound again (0); the level after it,
// 0 to the full volume, or -1 while muted.
EMSCRIPTEN_KEEPALIVE int web_volume(int step)
{
    if (step != 0)
        controls_volume_step(step);
    else
        controls_toggle_mute();
    return controls_muted() ? -1 : controls_volume();
}

EMSCRIPTEN_KEEPALIVE int web_volume_steps() { return CONTROLS_VOLUME_STEPS; }

// After the end: the show again from its beginning, on a start-up as fresh as the
// page's first. Returns 0 when the start-up failed.
EMSCRIPTEN_KEEPALIVE int web_play_again()
{
    if (current != phase::ended)
        return 0;
    demo_reset();
    state = frame_state{};
    current = phase::waiting_first_row;
    music_hz = 0;
    music_unpaused = false;
    music_held = false;
    music_paused = false;
    if (!start_up(-1)) {
        current = phase::ended;
        return 0;
    }
    start_show();
    emscripten_set_main_loop(web_pass, 0, 0);
    return 1;
}

EMSCRIPTEN_KEEPALIVE int web_frames_drawn() { return state.drawn; }

EMSCRIPTEN_KEEPALIVE int web_ended() { return current == phase::ended ? 1 : 0; }

// The music position the picture on the canvas was drawn at; -1 before the first.
EMSCRIPTEN_KEEPALIVE int web_position() { return state.position; }

// The scenes: how many, where each begins, its name (UTF-8, in the program's memory), the
// one a position falls in (from 1), and the position where the show ends.
EMSCRIPTEN_KEEPALIVE int web_scene_count() { return SCENE_COUNT; }
EMSCRIPTEN_KEEPALIVE int web_scene_start(int n) { return n >= 0 && n < SCENE_COUNT ? scenes[n].first : -1; }
EMSCRIPTEN_KEEPALIVE const char* web_scene_name(int n) { return n >= 0 && n < SCENE_COUNT ? scenes[n].name : ""; }
EMSCRIPTEN_KEEPALIVE int web_scene_at(int position) { return scene_at(position) + 1; }
EMSCRIPTEN_KEEPALIVE int web_end_position() { return SCENE_END_POSITION; }

// The frame clock in 20-ms ticks, and the audio buffers mixed: the tests compare the two.
EMSCRIPTEN_KEEPALIVE int web_frame_time() { return state.frametime; }
EMSCRIPTEN_KEEPALIVE int web_audio_calls() { return audio_calls; }

}  // extern "C"

int main()
{
    vek_set_timer = web_set_timer;
    if (!start_up(page_start_position())) {
        EM_ASM(if (Module.onDemoFailed) Module.onDemoFailed(););
        return 1;
    }
    emscripten_set_main_loop(web_pass, 0, 0);
    EM_ASM(if (Module.onDemoReady) Module.onDemoReady(););
    return 0;
}
