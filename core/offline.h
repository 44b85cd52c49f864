// The demo offline: its real start-up, frame loop and scene step on a simulated clock,
// presenting into a 640 x 480 surface in memory, with the music pulled through its
// audio callback for exactly the time that passes. No display, no sound device.
#pragma once
#include "layer.h"
#include <SDL/SDL.h>
#include <cstdint>

#include "core/host.h"
#include "music/cool_vek.h"
#include "sound/sd_mix.h"

constexpr std::int32_t OFFLINE_RATE = MIX_RATE_16BIT;   // samples a second of the soundtrack
constexpr std::uint32_t OFFLINE_TICK_MS = VEK_TICK_MS;  // one frame-clock tick: one presentation

// One presentation, as the frame hook sees it.
struct offline_frame {
    std::int32_t pass;             // presentations before this one
    std::uint32_t ms;              // simulated time since the music's first row
    bool drawn;                    // a new frame was drawn on this pass
    std::int32_t frametime;        // frame time of the frame on screen; 0 before the first
    std::int32_t position;         // music position it was drawn at; -1 before the first
    std::int32_t video_steps;      // its video steps; 0 before the first
    const std::uint32_t* pixels;   // SCREEN_W x SCREEN_H words 0x00RRGGBB, row after row
    std::int64_t sample_begin;     // the soundtrack's samples for the tick this picture
    std::int64_t sample_end;       // is shown: [sample_begin, sample_end)
};
// Samples and their indices follow the music: they stand still while it is paused and go
// on from the landing sample after a jump (core/controls.h).

struct offline_hooks {
    // Every presentation. Returning false ends the show as Escape would: the frame loop
    // stops after its next pass, which is not handed over.
    bool (*frame)(const offline_frame& frame);
    // The soundtrack as simulated time passes: n samples starting at sample index first,
    // in order and without gaps from sample 0, through the end of the last presented
    // frame's tick.
    void (*audio)(const std::int16_t* samples, std::int32_t n, std::int64_t first);
    // The scene step the frame loop runs; null for the demo's own.
    scene_step_fn scene;
    // Scripted input: fills *event and returns true while there is one for this pass; null
    // for none.
    bool (*event)(SDL_Event* event) = nullptr;
};

// Runs the demo's start-up and frame loop on the offline host until the show ends, the
// frame hook ends it, or a stop signal comes; then puts back the host it found. program
// is the command line's program name. Returns the start-up's exit code (1 when the data or
// the song cannot be loaded). Finds and reads the data as the demo does. The state the
// last run left stays for the caller to read; demo_reset (core/reset.h) clears it, so
// that the next run repeats the show.
int offline_run(const offline_hooks& hooks, const char* program);

// The offline host's clock, hooks and surface as at program start.
void offline_reset();
