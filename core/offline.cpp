// The offline host: a millisecond clock that moves only when the frame loop waits, a
// surface in memory, no events but scripted ones and the Escape that ends a show early,
// and the music pulled through mix_newhand for the time each wait lets pass, standing
// while paused or held and moved by jumps. Owns the simulated clock, the surface and the hooks.
// Main thread only: the music runs on it too.
#include "core/offline.h"

#include "core/audio.h"
#include "core/canvas.h"
#include "core/loader.h"
#include "core/scene.h"
#include "core/startup.h"
#include "music/cool_vek.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::int32_t PULL_SAMPLES = 4096;   // largest slice pulled at once

// One run's hooks, simulated clock and what the frame hook is told.
struct offline_state {
    offline_hooks hooks;
    std::uint32_t now;              // simulated milliseconds since the music's first row
    std::int64_t pulled;            // soundtrack samples delivered so far
    bool stopping;                  // the frame hook has asked to end
    bool escape_sent;
    std::int32_t passes;
    std::uint32_t last_present_ms;
    bool drawn_since_present;
    std::int32_t shown_frametime;
    std::int32_t shown_position = -1;
    std::int32_t shown_steps;
    std::uint32_t music_behind;     // milliseconds the music stood still (paused, held) or was moved by
    bool music_paused;
    bool music_held;                // by the controls, as a start elsewhere waits for its landing
};
offline_state offline_st;

// The surface's memory and the pull buffers: filled before they are read.
std::uint32_t surface_pixels[SCREEN_W * SCREEN_H];
SDL_Surface surface;
std::uint8_t pull_bytes[2 * PULL_SAMPLES];
std::int16_t pull_samples[PULL_SAMPLES];

std::int64_t samples_at(std::uint32_t ms) { return std::int64_t{ms} * OFFLINE_RATE / 1000; }

// Music time: the simulated clock less the time the music stood or was moved back by.
std::uint32_t music_ms() { return offline_st.now - offline_st.music_behind; }

// Pulls the music through its audio callback up to simulated time ms.
void pull_until(std::uint32_t ms)
{
    const std::int64_t target = samples_at(ms);
    while (offline_st.pulled < target) {
        auto n = static_cast<std::int32_t>(std::min<std::int64_t>(target - offline_st.pulled, PULL_SAMPLES));
        mix_newhand(nullptr, pull_bytes, 2 * n);
        for (std::int32_t i = 0; i < n; i++)
            pull_samples[i] = audio_sample(pull_bytes + 2 * i);
        if (offline_st.hooks.audio)
            offline_st.hooks.audio(pull_samples, n, offline_st.pulled);
        offline_st.pulled += n;
    }
}

std::uint32_t off_getticks() { return offline_st.now; }

void off_delay(std::uint32_t ms)
{
    offline_st.now += ms;
    if (offline_st.music_paused || offline_st.music_held)
        offline_st.music_behind += ms;
    pull_until(music_ms());
}

int off_pollevent(SDL_Event* event)
{
    if (!offline_st.stopping && offline_st.hooks.event)
        return offline_st.hooks.event(event) ? 1 : 0;
    if (!offline_st.stopping || offline_st.escape_sent)
        return 0;
    offline_st.escape_sent = true;
    *event = SDL_Event{};
    event->type = SDL_KEYDOWN;
    event->key.type = SDL_KEYDOWN;
    event->key.state = SDL_PRESSED;
    event->key.keysym.sym = SDLK_ESCAPE;
    return 1;
}

int off_scene(std::int32_t frametime, std::int32_t position, std::int32_t video_steps)
{
    offline_st.drawn_since_present = true;
    offline_st.shown_frametime = frametime;
    offline_st.shown_position = position;
    offline_st.shown_steps = video_steps;
    return (offline_st.hooks.scene ? offline_st.hooks.scene : scene_step)(frametime, position, video_steps);
}

void off_present(SDL_Surface* screen)
{
    present_pixels(screen->pixels, screen->pitch);
    const std::uint32_t music = music_ms();
    const offline_frame frame{offline_st.passes,        offline_st.now,           offline_st.drawn_since_present,
                              offline_st.shown_frametime, offline_st.shown_position, offline_st.shown_steps,
                              surface_pixels, samples_at(music), samples_at(music + OFFLINE_TICK_MS)};
    offline_st.drawn_since_present = false;
    offline_st.last_present_ms = music;
    offline_st.passes++;
    if (!offline_st.stopping && offline_st.hooks.frame && !offline_st.hooks.frame(frame))
        offline_st.stopping = true;
}

void off_init() {}

void off_open_music() { vek_open_pulled(OFFLINE_RATE); }

SDL_Surface* off_open_video(std::uint32_t)
{
    std::memset(surface_pixels, 0, sizeof surface_pixels);
    surface = SDL_Surface{};
    surface.w = SCREEN_W;
    surface.h = SCREEN_H;
    surface.pitch = SCREEN_W * 4;
    surface.pixels = surface_pixels;
    return &surface;
}

// The first tick begins at the stream's first sample, as a device's first callback
// begins it, so the music stands on its first row at time 0 and every frame-clock tick
// covers one tick of the music.
void off_start_music(std::int32_t screen_hz)
{
    vek_start_pulled(screen_hz);
    vek_play_tick();
}

// The last presented picture is shown for one tick too: its sound is delivered.
void off_quit()
{
    if (offline_st.passes > 0)
        pull_until(offline_st.last_present_ms + OFFLINE_TICK_MS);
}

void off_lock_music(bool locked) { offline_st.music_held = locked; }

void off_pause_music(bool paused) { offline_st.music_paused = paused; }

// A jump put the music at music time ms: its soundtrack goes on from that sample.
void off_music_moved(std::uint32_t ms)
{
    offline_st.music_behind = offline_st.now - ms;
    offline_st.pulled = samples_at(ms);
}

const host_ops offline_host = {
    .getticks = off_getticks,
    .delay = off_delay,
    .pollevent = off_pollevent,
    .present = off_present,
    .position = vek_position,
    .scene = off_scene,
    .init = off_init,
    .open_music = off_open_music,
    .open_video = off_open_video,
    .start_music = off_start_music,
    .quit = off_quit,
    .lock_music = off_lock_music,
    .pause_music = off_pause_music,
    .music_moved = off_music_moved,
    .reset = nullptr,   // in the registry as "offline"
};

}  // namespace

void offline_reset()
{
    offline_st = offline_state{};
    std::memset(surface_pixels, 0, sizeof surface_pixels);
    surface = SDL_Surface{};
    std::memset(pull_bytes, 0, sizeof pull_bytes);
    std::memset(pull_samples, 0, sizeof pull_samples);
}

int offline_run(const offline_hooks& run_hooks, const char* program)
{
    offline_reset();
    offline_st.hooks = run_hooks;

    // The start-up loads the data again: the blocks of an earlier run go first.
    loader_reset();
    // The host in charge is put back after the show, so that the process running it (a
    // test program, the capture tool) is as it was; the start-up takes over no signal.
    const host_ops found = host;
    host = offline_host;
    // Its picture is never shown: the window choice is only the program name's, as it was.
    int status = demo_run(choose_window(program, false));
    host = found;
    offline_st.hooks = offline_hooks{};
    return status;
}

