// The music's SDL audio device and the two threads that keep it. Owns the device's state,
// the music's lock (held around every call of the music's callback, by whichever thread
// makes it) and both threads: the keeper, the only thread that calls SDL's audio functions,
// and the feeder, which never waits on SDL. SDL's audio thread calls keeper_callback; the
// main thread calls the keeper_* functions.
#include "core/sound_keeper.h"

#include "base/cmdline.h"
#include "base/stop.h"
#include "core/audio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using keeper_clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Device callbacks in a row, each within a few buffers' time of the one before, that show
// a device playing again: one late callback from a stalled server is not yet its return.
constexpr int BACK_CALLBACKS = 2;
constexpr int BACK_GAP_BUFFERS = 3;

struct keeper_state {
    // Held around each call of the music's callback and by the controls' hold (which may
    // take it again, as SDL's audio lock allowed).
    std::recursive_mutex music;
    // Guards the fields up to the atomics, and wakes both threads.
    std::mutex m;
    std::condition_variable cv;
    SDL_AudioSpec spec{};        // as SDL is asked: keeper_callback in the music's place
    bool answered = false;       // the first open has answered
    bool opened = false;         // ... and opened
    bool given_up = false;       // the start-up did not wait for the answer
    bool quit = false;           // the end asks both threads to finish
    bool closed = false;         // the keeper has closed SDL's audio and finished
    std::string error;           // why the first open failed
    std::thread keeper;
    std::thread feeder;
    // The music plays through the feeder, not through SDL's device (written under music).
    std::atomic<bool> by_feeder{true};
    // SDL's device is open and not reported lost: its callbacks may take the music back.
    std::atomic<bool> device_ok{false};
    // The feeder plays the music (the device plays none: by_feeder is set too).
    std::atomic<bool> feeding{false};
    std::atomic<bool> started{false};
    std::atomic<keeper_clock::rep> started_at{0};
    std::atomic<bool> paused{false};
    std::atomic<bool> silenced{false};
    // Device callbacks: running now, and the last one's end.
    std::atomic<int> in_call{0};
    std::atomic<keeper_clock::rep> last_call{0};
    int back_run = 0;             // device callbacks in a row while the feeder plays (under music)
    std::atomic<bool> back_due{false};   // the device took the music back from the feeder
};
keeper_state* keeper_st = nullptr;   // made by keeper_open; left to the process when the keeper is stuck

keeper_clock::rep now_rep() { return keeper_clock::now().time_since_epoch().count(); }

milliseconds buffer_time(const SDL_AudioSpec& spec)
{
    return milliseconds(spec.samples * 1000 / (spec.freq > 0 ? spec.freq : 1));
}

std::uint8_t silence_of(const SDL_AudioSpec& spec) { return spec.format == AUDIO_U8 ? 0x80 : 0; }

// SDL's audio thread: the music when the device plays it, else silence. A run of callbacks
// while the feeder plays hands the music back to the device.
void keeper_callback(void* userdata, Uint8* stream, int len)
{
    keeper_state& k = *keeper_st;
    k.in_call.fetch_add(1);
    const keeper_clock::rep now = now_rep();
    {
        std::lock_guard<std::recursive_mutex> hold(k.music);
        if (k.by_feeder.load() && k.device_ok.load()) {
            const keeper_clock::duration gap(now - k.last_call.load());
            k.back_run = gap <= buffer_time(k.spec) * BACK_GAP_BUFFERS ? k.back_run + 1 : 1;
            if (k.back_run >= BACK_CALLBACKS) {
                k.by_feeder.store(false);
                if (k.feeding.exchange(false)) {
                    audio_clock_restart();   // the feeder's times tell nothing of the device's
                    k.back_due.store(true);
                }
            }
        }
        if (k.by_feeder.load() || !k.started.load() || k.paused.load() || k.silenced.load())
            std::memset(stream, silence_of(k.spec), static_cast<std::size_t>(len));
        else
            audio_play(userdata, stream, len);
    }
    // Its end, not its start: a callback that waited long for the controls' hold was no
    // stall of the device.
    k.last_call.store(now_rep());
    k.in_call.fetch_sub(1);
}

#ifdef __EMSCRIPTEN__
// The page opens no device here: it watches its own audio context (web/web_main.cpp), and
// the browser's SDL has no device status to ask.
bool device_lost() { return false; }
#else
// SDL 1.2 here is sdl12-compat on SDL 2. When the sound server ends, SDL 2 takes the
// device for lost and calls the callback on at the device's pace, into nothing, while
// SDL_GetAudioStatus goes on saying it plays: only SDL 2's own status of the device tells.
// SDL 2's SDL_GetAudioDeviceStatus, from the SDL 2 that is loaded already; null elsewhere.
using sdl2_status_fn = int (*)(std::uint32_t device);
sdl2_status_fn sdl2_device_status()
{
    void* sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!sdl2)
        return nullptr;
    auto* status = reinterpret_cast<sdl2_status_fn>(dlsym(sdl2, "SDL_GetAudioDeviceStatus"));
    dlclose(sdl2);   // a handle of a library that stays loaded
    return status;
}

// Whether the open device is lost. SDL 2 numbers its open devices from 1 up to 16, and
// reports any other number stopped (0), as it does a lost device.
bool device_lost()
{
    static const sdl2_status_fn status = sdl2_device_status();
    if (!status)
        return SDL_GetAudioStatus() == SDL_AUDIO_STOPPED;
    for (std::uint32_t id = 1; id <= 16; id++)
        if (status(id) != 0)
            return false;
    return true;
}
#endif

void say(const char* what)
{
    std::fprintf(stderr, "%s: %s\n", cmdline_program(), what);
}

// The keeper's thread: SDL's audio started and the device opened. False with error set.
bool open_device(std::string& error)
{
    keeper_state& k = *keeper_st;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        error = SDL_GetError();
        return false;
    }
    SDL_AudioSpec spec = k.spec;
    if (SDL_OpenAudio(&spec, nullptr) < 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    k.device_ok.store(true);
    SDL_PauseAudio(0);   // silent until the music starts: the callbacks show that it plays
    return true;
}

void close_device()
{
    keeper_st->device_ok.store(false);
    SDL_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The feeder plays the music from now on, not the device.
void feed_instead()
{
    keeper_state& k = *keeper_st;
    std::lock_guard<std::recursive_mutex> hold(k.music);
    k.by_feeder.store(true);
    k.back_run = 0;
    k.feeding.store(true);
}

// Waits on the keeper's condition up to time, or until the end asks; true at the end.
bool wait_or_quit(std::unique_lock<std::mutex>& lock, keeper_clock::time_point until)
{
    keeper_state& k = *keeper_st;
    k.cv.wait_until(lock, until, [&] { return k.quit; });
    return k.quit;
}

// The keeper's thread: the first open and its answer; then, while the end does not ask,
// a device that SDL reports lost is closed, and a device is opened again every
// KEEPER_RETRY_MS until one opens. At the end, the device and SDL's audio are closed.
void keeper_main()
{
    keeper_state& k = *keeper_st;
    std::string error;
    bool open = open_device(error);
    {
        std::lock_guard<std::mutex> lock(k.m);
        k.answered = true;
        k.opened = open;
        k.error = error;
        k.cv.notify_all();
        if (!open && !k.given_up) {
            k.closed = true;   // the start-up takes the no-sound device instead
            return;
        }
    }
    std::unique_lock<std::mutex> lock(k.m);
    for (;;) {
        const auto next = keeper_clock::now() + milliseconds(open ? 100 : KEEPER_RETRY_MS);
        if (wait_or_quit(lock, next))
            break;
        lock.unlock();
        if (open && device_lost()) {
            k.device_ok.store(false);
            feed_instead();
            say("sound lost: the sound device is gone; the show goes on by the system clock until it comes back");
            close_device();
            open = false;
        } else if (!open) {
            open = open_device(error);
        }
        lock.lock();
    }
    lock.unlock();
    if (open)
        close_device();
    lock.lock();
    k.closed = true;
    k.cv.notify_all();
}

// The feeder's thread: while the device plays nothing, the music's callback once a
// buffer's time into nothing; while the device plays, a watch on its callbacks.
void feeder_main()
{
    keeper_state& k = *keeper_st;
    const milliseconds period = buffer_time(k.spec);
    const int len = k.spec.samples * k.spec.channels * (k.spec.format == AUDIO_U8 ? 1 : 2);
    std::vector<Uint8> scratch(static_cast<std::size_t>(len));
    auto next = keeper_clock::now() + period;
    std::unique_lock<std::mutex> lock(k.m);
    while (!wait_or_quit(lock, next)) {
        lock.unlock();
        const auto now = keeper_clock::now();
        next += period;
        if (next < now - 4 * period)
            next = now + period;   // after a long hold: on from now, not a burst to catch up
        if (k.back_due.exchange(false))
            say("sound back: the sound device plays again, and the show follows it");
        // The device's last callback, or the music's start when none came since.
        const keeper_clock::time_point heard_from(
            keeper_clock::duration(std::max(k.last_call.load(), k.started_at.load())));
        if (!k.feeding.load() && k.started.load() && k.in_call.load() == 0 &&
            keeper_clock::now() - heard_from > milliseconds(KEEPER_ANSWER_MS)) {
            feed_instead();
            say("sound lost: the sound device has taken nothing for a second; the show goes on by the "
                "system clock until it plays again");
        }
        if (k.feeding.load() && k.started.load() && !k.paused.load() && !k.silenced.load()) {
            std::lock_guard<std::recursive_mutex> hold(k.music);
            if (k.feeding.load())
                audio_play(k.spec.userdata, scratch.data(), len);
        }
        lock.lock();
    }
}

// Ends the feeder and waits for it (it never waits on SDL).
void end_feeder()
{
    keeper_state& k = *keeper_st;
    {
        std::lock_guard<std::mutex> lock(k.m);
        k.quit = true;
        k.cv.notify_all();
    }
    if (k.feeder.joinable())
        k.feeder.join();
}

}  // namespace

int keeper_open(SDL_AudioSpec* desired, SDL_AudioSpec*)
{
    keeper_st = new keeper_state;
    keeper_state& k = *keeper_st;
    k.spec = *desired;
    audio_wrap(k.spec);
    k.spec.callback = keeper_callback;
    try {
        k.feeder = std::thread(feeder_main);
        k.keeper = std::thread(keeper_main);
    } catch (const std::system_error& e) {
        end_feeder();
        delete keeper_st;
        keeper_st = nullptr;
        SDL_SetError("cannot make a thread for the sound device: %s", e.what());
        return -1;
    }
    std::unique_lock<std::mutex> lock(k.m);
    const auto until = keeper_clock::now() + milliseconds(KEEPER_ANSWER_MS);
    while (!k.answered && keeper_clock::now() < until && !stop_requested)
        k.cv.wait_for(lock, milliseconds(20));
    if (k.answered && !k.opened) {
        const std::string error = k.error;
        lock.unlock();
        k.keeper.join();
        end_feeder();
        delete keeper_st;
        keeper_st = nullptr;
        SDL_SetError("%s", error.c_str());
        return -1;
    }
    if (!k.answered) {
        k.given_up = true;
        k.feeding.store(true);
        if (!stop_requested)
            say("sound lost: the sound system does not answer within a second; the show starts by the system "
                "clock and plays its sound when it answers");
    }
    lock.unlock();
    audio_clock_from(nullptr);
    return 0;
}

void keeper_pause_audio(int pause_on)
{
    if (!keeper_st)
        return;
    if (pause_on == 0 && !keeper_st->started.load()) {
        keeper_st->started_at.store(now_rep());
        keeper_st->started.store(true);
    }
    keeper_st->paused.store(pause_on != 0);
}

void keeper_lock(bool locked)
{
    if (!keeper_st)
        return;
    if (locked)
        keeper_st->music.lock();
    else
        keeper_st->music.unlock();
}

void keeper_silence()
{
    if (keeper_st)
        keeper_st->silenced.store(true);
}

bool keeper_close()
{
    if (!keeper_st)
        return true;
    keeper_state& k = *keeper_st;
    // A device that plays nothing now (stalled, lost, not yet answering) is not waited
    // for beyond a moment: its close would wait on the server.
    const milliseconds limit(k.feeding.load() ? KEEPER_CLOSE_MS / 10 : KEEPER_CLOSE_MS);
    end_feeder();
    std::unique_lock<std::mutex> lock(k.m);
    if (!k.cv.wait_for(lock, limit, [&] { return k.closed; })) {
        // Waiting on the sound server inside SDL: the thread, SDL's audio thread and this
        // state stay as they are until the process ends.
        lock.unlock();
        k.keeper.detach();
        return false;
    }
    lock.unlock();
    k.keeper.join();
    delete keeper_st;
    keeper_st = nullptr;
    return true;
}
