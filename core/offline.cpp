// The offline platform: a millisecond clock that moves only when the frame loop waits,
// a surface in memory, no events but the Escape that ends a show early, and the music
// pulled through mix_newhand for the time each wait lets pass. Owns the simulated clock,
// the surface and the hooks. Main thread only: the music runs on it too.
#include "core/offline.h"

#include "core/canvas.h"
#include "core/loader.h"
#include "core/scene.h"
#include "effects/kokko.h"
#include "effects/stripes.h"
#include "effects/video.h"
#include "music/cool_vek.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::int32_t PULL_SAMPLES = 4096;   // largest slice pulled at once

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

std::uint32_t surface_pixels[SCREEN_W * SCREEN_H];
SDL_Surface surface;
std::uint8_t pull_bytes[2 * PULL_SAMPLES];
std::int16_t pull_samples[PULL_SAMPLES];

std::int64_t samples_at(std::uint32_t ms) { return std::int64_t{ms} * OFFLINE_RATE / 1000; }

// Pulls the music through its audio callback up to simulated time ms. The callback
// writes big-endian 16-bit samples.
void pull_until(std::uint32_t ms)
{
    const std::int64_t target = samples_at(ms);
    while (pulled < target) {
        auto n = static_cast<std::int32_t>(std::min<std::int64_t>(target - pulled, PULL_SAMPLES));
        mix_newhand(nullptr, pull_bytes, 2 * n);
        for (std::int32_t i = 0; i < n; i++)
            pull_samples[i] = static_cast<std::int16_t>(pull_bytes[2 * i] << 8 | pull_bytes[2 * i + 1]);
        if (hooks.audio)
            hooks.audio(pull_samples, n, pulled);
        pulled += n;
    }
}

std::uint32_t off_getticks() { return now; }

void off_delay(std::uint32_t ms)
{
    now += ms;
    pull_until(now);
}

int off_pollevent(SDL_Event* event)
{
    if (!stopping || escape_sent)
        return 0;
    escape_sent = true;
    *event = SDL_Event{};
    event->type = SDL_KEYDOWN;
    event->key.type = SDL_KEYDOWN;
    event->key.state = SDL_PRESSED;
    event->key.keysym.sym = SDLK_ESCAPE;
    return 1;
}

int off_scene(std::int32_t frametime, std::int32_t position, std::int32_t video_steps)
{
    drawn_since_present = true;
    shown_frametime = frametime;
    shown_position = position;
    shown_steps = video_steps;
    return (hooks.scene ? hooks.scene : scene_step)(frametime, position, video_steps);
}

void off_present(SDL_Surface* screen)
{
    present_pixels(screen->pixels, screen->pitch);
    const offline_frame frame{passes,        now,           drawn_since_present,
                              shown_frametime, shown_position, shown_steps,
                              surface_pixels, samples_at(now), samples_at(now + OFFLINE_TICK_MS)};
    drawn_since_present = false;
    last_present_ms = now;
    passes++;
    if (!stopping && hooks.frame && !hooks.frame(frame))
        stopping = true;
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

// A device's first callback begins the first tick at the stream's first sample; a pull of
// no samples does just that, so the music stands on its first row at time 0 and every
// frame-clock tick covers one tick of the music.
void off_start_music(std::int32_t screen_hz)
{
    vek_start_pulled(screen_hz);
    mix_newhand(nullptr, pull_bytes, 0);
}

// The last presented picture is shown for one tick too: its sound is delivered.
void off_quit()
{
    if (passes > 0)
        pull_until(last_present_ms + OFFLINE_TICK_MS);
}

const frame_platform offline_platform = {off_getticks,   off_delay,  off_pollevent,   off_present,
                                         vek_position,   off_scene,  off_init,        off_open_music,
                                         off_open_video, off_start_music, off_quit};

}  // namespace

int offline_run(const offline_hooks& run_hooks, const char* program)
{
    hooks = run_hooks;
    now = 0;
    pulled = 0;
    stopping = false;
    escape_sent = false;
    passes = 0;
    last_present_ms = 0;
    drawn_since_present = false;
    shown_frametime = 0;
    shown_position = -1;
    shown_steps = 0;

    // The start-up loads the data again: the blocks of an earlier run go first.
    loader_reset();
    const frame_platform saved = fl_platform;
    fl_platform = offline_platform;
    char* argv[] = {const_cast<char*>(program), nullptr};
    int status = demo_run(1, argv, program);
    fl_platform = saved;
    hooks = offline_hooks{};
    return status;
}

void offline_reset()
{
    vek_reset();
    loader_reset();
    scene_reset();
    video_reset();
    kokko_reset();
    stripes_reset();
    fl_stop_requested = 0;
    std::memset(buf, 0, sizeof buf);
    std::memset(buf2, 0, sizeof buf2);
    displaybuf = buf;
    std::memset(lockup, 0, sizeof lockup);
    std::srand(1);   // an unseeded rand's sequence
}
