// The demo in a web page: the demo's own start-up on the browser's SDL, with the live
// controls armed, then one frame pass per browser frame; the music and the frame clock
// start on the page's start button. While the browser does not run the page's audio
// context (suspended or closed from outside, or never started), the music and the frame
// clock go by the page's timer until the context runs again. Owns the pass's phase, the
// page's audio and timer state and the functions the page calls: the same jumps, pause and
// volume as the desktop's keys. Everything here, the audio callback and the no-sound timer
// included, runs on the page's one thread.
#include "web/web_main.h"

#include "base/cmdline.h"
#include "base/stop.h"
#include "core/audio.h"
#include "core/controls.h"
#include "core/desktop.h"
#include "core/frame.h"
#include "core/reset.h"
#include "core/scene.h"
#include "core/startup.h"
#include "music/cool_vek.h"
#include "sound/sd_dsp16.h"
#include "sound/sd_mix.h"

#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

enum class phase { waiting_first_row, running, ended };

struct web_state {
    SDL_Surface* screen;
    frame_state state;
    phase current = phase::waiting_first_row;
    std::int32_t music_hz;   // ticks a second the start-up asked for; 0 before
    bool music_unpaused;     // by the start button: the audio device is unpaused
    // The live controls hold the music (a start elsewhere waits for its jump) or pause it:
    // the browser's SDL still asks for buffers then; they get silence and the mixer stands.
    bool music_held;
    bool music_paused;
    // The page's canvas keeps the last picture put on it, unlike a double-buffered
    // screen, so only a pass that drew a new frame has something new to present.
    bool frame_drawn;
    bool to_native;          // the device's 16-bit samples are put in the machine's order
    int silence;             // the byte value of silence in the device's format
    int audio_calls;
    // The sound lost: the audio context stopped running while the music played, which
    // goes by the no-sound timer until the context runs again; the device it played on.
    bool sound_lost;
    std::int32_t lost_device;
    // The context was seen not running at this SDL time while the music should play.
    bool seen_stopped;
    std::uint32_t stopped_since;
    // The no-sound clock's timer: its callback and period, and the page's interval.
    vek_timer_callback timer_callback;
    std::uint32_t timer_interval;
    long timer_id;
};
web_state web_st;

// How long the audio context may stand while the music plays before the music goes by
// the page's timer: a context the page resumes runs within a few milliseconds.
constexpr std::uint32_t SOUND_LOST_AFTER_MS = 500;

// One console line per this many callbacks (about 1.5 s at 2048 samples and 44100 Hz),
// and one for the first: the page's tests count them.
constexpr int AUDIO_LOG_EVERY = 32;

// Hands the device's callback its buffer through the live volume, puts the mixer's
// most-significant-byte-first samples in the browser's order and counts the call. The
// browser's SDL asks for buffers on every browser frame even while the device is paused,
// and throws them away; such a request gets silence here and the mixer does not move, as
// a paused device is never called on the desktop.
void counted_callback(void* userdata, Uint8* stream, int len)
{
    if (!web_st.music_unpaused || web_st.music_held || web_st.music_paused || web_st.sound_lost) {
        std::memset(stream, web_st.silence, static_cast<std::size_t>(len));
        return;
    }
    audio_play(userdata, stream, len);
    if (web_st.to_native)
        for (int i = 0; i + 1 < len; i += 2) {
            const std::int16_t sample = audio_sample(stream + i);
            std::memcpy(stream + i, &sample, sizeof sample);
        }
    web_st.audio_calls++;
    if (web_st.audio_calls == 1 || web_st.audio_calls % AUDIO_LOG_EVERY == 0)
        emscripten_log(EM_LOG_CONSOLE, "audio callback %d", web_st.audio_calls);
}

// How long from now, in microseconds, until the first sample of the buffer asked for now
// is heard, by the audio context's own clock: the browser's SDL starts it when the one
// before ends, and never sooner than its buffering delay from the context's time; the
// context then takes its processing latency and the output its own, as they report them.
// Negative without an audio context. Firefox (a Gecko user agent) is not asked for its
// output latency: a read asks its sound server while holding its audio graph's lock, and
// one made while the server waits for that graph's next buffer never returns, which holds
// the page's one thread for good (Firefox ESR 153 on PulseAudio). Its picture leads the
// sound by that latency instead. The user agent is read once, on the first pass.
EM_JS(double, buffer_heard_in_us, (), {
    var context = SDL.audioContext;
    if (!context || !SDL.audio) return -1;
    var now = context.currentTime;
    var start = Math.max(now + SDL.audio.bufferingDelay, SDL.audio.nextPlayTime);
    if (Module.askOutputLatency === undefined)
        Module.askOutputLatency = navigator.userAgent.indexOf(" Gecko/") < 0;
    var output = Module.askOutputLatency ? context.outputLatency : 0;
    var latency = (context.baseLatency || 0) + (output || 0);
    return (start - now + latency) * 1e6;
});

// The frame clock's view of the page's sound: when the buffer asked for now is heard, in
// microseconds of SDL's clock.
std::int64_t page_heard(std::int32_t)
{
    const double in_us = buffer_heard_in_us();
    return std::int64_t{SDL_GetTicks()} * 1000 + (in_us > 0 ? static_cast<std::int64_t>(in_us) : 0);
}

// Every buffer the browser's SDL schedules on its audio context is remembered until it has
// played, so that a jump or the end can silence the ones still queued.
EM_JS(void, track_queued_audio, (), {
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

// The browser's SDL plays 16-bit samples only in the machine's own order, so a
// most-significant-byte-first device is opened in that order and its buffers are put in
// it after the mixer has written them, the conversion desktop SDL does itself.
int open_audio(SDL_AudioSpec* desired, SDL_AudioSpec* obtained)
{
    SDL_AudioSpec spec = *desired;
    audio_wrap(spec);
    web_st.to_native = spec.format == AUDIO_S16MSB;
    web_st.silence = spec.format == AUDIO_U8 ? MIX_SILENCE_8BIT : 0;
    if (web_st.to_native)
        spec.format = AUDIO_S16SYS;
    spec.callback = counted_callback;
    // A context closed from outside plays nothing again: the browser's SDL makes a new one.
    EM_ASM({
        if (SDL.audioContext && SDL.audioContext.state === 'closed') SDL.audioContext = null;
    });
    int result = SDL_OpenAudio(&spec, obtained);
    if (result >= 0)
        audio_clock_from(page_heard);
    track_queued_audio();
    return result;
}

// Whether the browser runs the page's audio context: not while it is suspended, closed or
// interrupted (by the page, the browser, the system or a script), nor without one.
EM_JS(int, audio_output_running, (), {
    var context = SDL.audioContext;
    return context && context.state === 'running' ? 1 : 0;
});

// Asks for the page's audio output again, on a click or key of the viewer, as browsers
// require: a suspended context is resumed, a closed one replaced by a new one.
EM_JS(void, wake_audio_output, (), {
    var context = SDL.audioContext;
    if (!SDL.audio || !context) return;
    if (context.state === 'closed') {
        SDL.audioContext = null;
        SDL.openAudioContext();
        if (SDL.audioContext) SDL.audioContext.resume().catch(function() {});
    } else if (context.state !== 'running') {
        context.resume().catch(function() {});
    }
});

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
    if (hold) context.suspend(); else context.resume().catch(function() {});
});

// The start position the page read from its address before the program loaded; -1 for
// none.
EM_JS(int, page_start_position, (), {
    var p = Module.startPosition;
    return typeof p === 'number' && p >= 0 && p <= 0x7fffffff && Math.floor(p) === p ? p : -1;
});

// Held or paused, the no-sound clock's ticks are skipped.
void timer_fire(void*)
{
    if (!web_st.music_held && !web_st.music_paused)
        web_st.timer_callback(web_st.timer_interval);
}

// The no-sound clock's timer: the browser's SDL 1.2 has no SDL_SetTimer, so the clock runs
// on an interval of the page. The callback's answer (its next period) is always the period
// it was given, so the interval keeps it.
int web_set_timer(std::uint32_t interval, vek_timer_callback callback)
{
    if (web_st.timer_id != 0)
        emscripten_clear_interval(web_st.timer_id);
    web_st.timer_id = 0;
    web_st.timer_callback = callback;
    web_st.timer_interval = interval;
    if (interval != 0 && callback)
        web_st.timer_id = emscripten_set_interval(timer_fire, interval, nullptr);
    return 0;
}

// The device menu's answer "2" without standard input; without Web Audio the no-sound
// device runs the music on its timer instead.
void web_open_music()
{
    dsp16_openaudio = open_audio;
    if (vek_open_device('2'))
        return;
    std::fprintf(stderr, "%s: sound is off, the page cannot open its audio output\n", cmdline_program());
    static_cast<void>(vek_open_device('0'));   // the no-sound device always registers
}

// Browsers let sound start only after a user gesture: the request waits for the start
// button.
void web_start_music(std::int32_t screen_hz) { web_st.music_hz = screen_hz; }

// On the page's one thread no callback can run while the controls move the music, so
// the hold only keeps the browser's requests from mixing until the jump has landed; the
// no-sound clock's timer just skips its ticks.
void web_lock_music(bool locked) { web_st.music_held = locked; }

// The pause: the mixer stands (its buffers are asked for no more) and the browser's audio
// clock stops, so that the queued sound goes on from the sample where it stood.
void web_pause_music(bool paused)
{
    web_st.music_paused = paused;
    if (laite != 0) {
        SDL_PauseAudio(paused ? 1 : 0);
        hold_audio_output(paused ? 1 : 0);
    }
}

// After a jump the sound still queued belongs to the old place: it is dropped, and the
// ticks mixed from now on play music time ms on.
void web_music_moved(std::uint32_t ms)
{
    drop_queued_audio();
    audio_clock_restart();
    vek_record_moved(static_cast<std::int32_t>(ms));
}

// Tells the page what it hears: 0 the music, 1 nothing while the audio context does not
// run (a click or a key asks for it again), 2 nothing, as the browser has no Web Audio.
EM_JS(void, tell_page_sound, (int state), {
    if (Module.onSound) Module.onSound(state);
});

// The audio context stopped running while the music played: the music goes on by the
// no-sound timer and the frame clock by the page's clock, from the last tick mixed (the
// sound queued after what was heard is passed over). The device stands, asked for no more
// buffers, until the context runs again.
void sound_lost()
{
    web_st.sound_lost = true;
    web_st.seen_stopped = false;
    std::int32_t ms = web_st.state.frametime * static_cast<std::int32_t>(VEK_TICK_MS);
    vek_tick_mark mark{};
    if (vek_record_find(audio_next_sample() - 1, mark) && mark.ms >= 0)
        ms = mark.ms;
    SDL_PauseAudio(1);
    drop_queued_audio();
    audio_clock_off();
    web_st.lost_device = laite;
    laite = 0;
    if (web_st.current == phase::running)
        frame_clock_set(web_st.state, static_cast<std::uint32_t>(ms));
    web_set_timer(static_cast<std::uint32_t>(jacaja), timeri);
    std::fprintf(stderr, "%s: sound lost: the browser does not run the page's audio output; the show goes on "
                         "by the page's clock\n", cmdline_program());
    tell_page_sound(1);
}

// The audio context runs again: the device plays on from the music's tick now, and the
// frame clock stands there until that sound is heard, as after a jump.
void sound_back()
{
    web_st.sound_lost = false;
    web_set_timer(0, nullptr);
    laite = web_st.lost_device;
    track_queued_audio();
    audio_clock_from(page_heard);
    const auto ms = static_cast<std::uint32_t>(web_st.state.frametime) * VEK_TICK_MS;
    if (web_st.current == phase::running) {
        web_music_moved(ms);
        frame_clock_set(web_st.state, ms);
    } else {
        drop_queued_audio();
        audio_clock_restart();
    }
    SDL_PauseAudio(0);
    std::fprintf(stderr, "%s: sound back\n", cmdline_program());
    tell_page_sound(0);
}

// Watches the audio context while the music should play (started, not paused by the
// page, not ended): one that does not run for SOUND_LOST_AFTER_MS loses the sound, and
// one that runs again brings it back.
void watch_sound()
{
    if (!web_st.music_unpaused || web_st.music_paused || web_st.current == phase::ended) {
        web_st.seen_stopped = false;
        return;
    }
    const bool running = audio_output_running() != 0;
    if (web_st.sound_lost) {
        if (running)
            sound_back();
        return;
    }
    if (laite == 0 || running) {
        web_st.seen_stopped = false;
        return;
    }
    const std::uint32_t now = SDL_GetTicks();
    if (!web_st.seen_stopped) {
        web_st.seen_stopped = true;
        web_st.stopped_since = now;
    } else if (now - web_st.stopped_since >= SOUND_LOST_AFTER_MS) {
        sound_lost();
    }
}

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
    web_st.current = phase::ended;
    emscripten_cancel_main_loop();
    if (web_st.music_paused)
        hold_audio_output(0);
    web_st.music_paused = false;
    host.quit();
    EM_ASM(if (Module.onDemoEnd) Module.onDemoEnd(););
}

void web_pass()
{
    watch_sound();
    if (web_st.current == phase::waiting_first_row) {
        if (stop_requested) {
            end_demo();
            return;
        }
        // Nothing runs before the start button has started the music's clock, which the
        // jumps' forward runs need too. A start elsewhere then waits for its jump, not
        // for the music's first row.
        if (!web_st.music_unpaused || (!controls_jump_pending() && !music_started()))
            return;
        frame_clock_start(web_st.state);
        web_st.current = phase::running;
    }
    frame_pass(web_st.state, web_st.screen);
    if (web_st.state.quit)
        end_demo();
}

int web_scene(std::int32_t frametime, std::int32_t position, std::int32_t video_steps)
{
    web_st.frame_drawn = true;
    return desktop_host.scene(frametime, position, video_steps);
}

void web_present(SDL_Surface* surface)
{
    if (!web_st.frame_drawn)
        return;
    web_st.frame_drawn = false;
    desktop_host.present(surface);
}

// The browser's host: SDL's clock, events and surface as on the desktop, the rest the
// page's own.
host_ops web_host()
{
    host_ops h = desktop_host;
    h.open_music = web_open_music;
    h.start_music = web_start_music;
    h.quit = web_quit;
    h.scene = web_scene;
    h.present = web_present;
    h.lock_music = web_lock_music;
    h.pause_music = web_pause_music;
    h.music_moved = web_music_moved;
    h.reset = web_reset;
    return h;
}

// The start-up on the browser's host with the controls armed, up to the music's start,
// from start (a music position, or -1 for the beginning); false when it failed.
bool start_up(std::int32_t start)
{
    host = web_host();
    controls_options.enabled = true;
    controls_options.start = start >= 0 && start < SCENE_END_POSITION ? start : -1;
    web_st.screen = demo_start(true);
    return web_st.screen != nullptr;
}

void start_show()
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    web_st.music_unpaused = true;
    vek_start(web_st.music_hz);
    // The start is the viewer's click, which lets the page's audio context run.
    if (laite != 0)
        hold_audio_output(0);
    tell_page_sound(laite != 0 ? 0 : 2);
}

}  // namespace

extern "C" {

// The start button: starts the music, whose first row (or the jump to the start position)
// starts the frame clock. A key pressed on the page before it belongs to no running demo
// and is dropped.
EMSCRIPTEN_KEEPALIVE void web_start()
{
    if (web_st.music_unpaused || web_st.music_hz == 0 || web_st.current == phase::ended)
        return;
    start_show();
}

// The position the show starts at, as the start-up took it from the page; -1 for the
// beginning (none asked for, or one outside the show).
EMSCRIPTEN_KEEPALIVE int web_start_position() { return controls_options.start; }

// Jumps, carried out by the next pass: to a position (the first frame drawn at or after
// it), or by scene as the desktop's keys: 1 Right, -1 Left, 0 Home.
EMSCRIPTEN_KEEPALIVE void web_seek(int position) { controls_jump(position); }

EMSCRIPTEN_KEEPALIVE void web_jump(int direction)
{
    if (direction > 0)
        controls_next_scene(web_st.state);
    else if (direction < 0)
        controls_previous_scene(web_st.state);
    else
        controls_home();
}

// Pauses (1) or resumes (0) the music and the picture together, at once: a hidden tab
// gets no more browser frames to run the pass that would do it.
EMSCRIPTEN_KEEPALIVE void web_pause(int on)
{
    if (web_st.current != phase::running || controls_paused() == (on != 0))
        return;
    controls_set_pause(on != 0);
    web_pass();
}

EMSCRIPTEN_KEEPALIVE int web_paused() { return controls_paused() ? 1 : 0; }

// The viewer's click or key while the sound is lost: the page's audio context is asked
// to run again (a new one, if it was closed); the next pass finds whether it does.
EMSCRIPTEN_KEEPALIVE void web_wake_sound()
{
    if (!web_st.sound_lost)
        return;
    wake_audio_output();
    track_queued_audio();
}

// Up (1) or down (-1) a volume step, or mute and sound again (0); the level after it,
// 0 to the full volume, or -1 while muted.
EMSCRIPTEN_KEEPALIVE int web_volume(int step)
{
    if (step != 0)
        controls_volume_step(step);
    else
        controls_toggle_mute();
    return audio_muted() ? -1 : audio_volume();
}

EMSCRIPTEN_KEEPALIVE int web_volume_steps() { return AUDIO_VOLUME_STEPS; }

// The audio delay (--audio-delay on the desktop) steps later (> 0) or earlier, as the
// desktop's K and J; the delay after it in milliseconds.
EMSCRIPTEN_KEEPALIVE int web_audio_delay(int steps)
{
    audio_set_delay(audio_delay() + steps * AUDIO_DELAY_STEP_MS);
    return audio_delay();
}

// After the end: the show again from its beginning, on a start-up as fresh as the
// page's first: every state the demo keeps, the page's own among it, is reset. Returns 0
// when the start-up failed.
EMSCRIPTEN_KEEPALIVE int web_play_again()
{
    if (web_st.current != phase::ended)
        return 0;
    demo_reset();
    if (!start_up(-1)) {
        web_st.current = phase::ended;
        return 0;
    }
    start_show();
    emscripten_set_main_loop(web_pass, 0, 0);
    return 1;
}

EMSCRIPTEN_KEEPALIVE int web_frames_drawn() { return web_st.state.drawn; }

EMSCRIPTEN_KEEPALIVE int web_ended() { return web_st.current == phase::ended ? 1 : 0; }

// The music position the picture on the canvas was drawn at; -1 before the first.
EMSCRIPTEN_KEEPALIVE int web_position() { return web_st.state.position; }

// The scenes: how many, where each begins, its name (UTF-8, in the program's memory), the
// one a position falls in (from 1), and the position where the show ends.
EMSCRIPTEN_KEEPALIVE int web_scene_count() { return SCENE_COUNT; }
EMSCRIPTEN_KEEPALIVE int web_scene_start(int n) { return n >= 0 && n < SCENE_COUNT ? scenes[n].first : -1; }
EMSCRIPTEN_KEEPALIVE const char* web_scene_name(int n) { return n >= 0 && n < SCENE_COUNT ? scenes[n].name : ""; }
EMSCRIPTEN_KEEPALIVE int web_scene_at(int position) { return scene_at(position) + 1; }
EMSCRIPTEN_KEEPALIVE int web_end_position() { return SCENE_END_POSITION; }

// The frame clock in 20-ms ticks, and the audio buffers mixed: the tests compare the two.
EMSCRIPTEN_KEEPALIVE int web_frame_time() { return web_st.state.frametime; }
EMSCRIPTEN_KEEPALIVE int web_audio_calls() { return web_st.audio_calls; }

}  // extern "C"

void web_reset()
{
    web_st = web_state{};
}

int main()
{
    cmdline_set_program("demo");
    vek_set_timer = web_set_timer;
    if (!start_up(page_start_position())) {
        EM_ASM(if (Module.onDemoFailed) Module.onDemoFailed(););
        return 1;
    }
    emscripten_set_main_loop(web_pass, 0, 0);
    EM_ASM(if (Module.onDemoReady) Module.onDemoReady(););
    return 0;
}
