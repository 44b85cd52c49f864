// The scene script: picks and runs the effects for each drawn frame by music position.
#pragma once
#include "layer.h"
#include <cstddef>
#include <cstdint>

constexpr std::int32_t SCENE_END_POSITION = 2548;   // order 25, row 48: the show ends
// The music position where each scene of the script begins, in the order they run: the
// swinging video, the punch, the engine, the hand, the plasma, the balls, the blessing,
// the gears, the hammer and the final picture. Scene n (counted from 1) begins at
// SCENE_STARTS[n - 1].
constexpr std::int32_t SCENE_STARTS[] = {0, 348, 400, 600, 800, 1200, 1400, 1600, 2000, 2400};
constexpr int SCENE_COUNT = sizeof SCENE_STARTS / sizeof SCENE_STARTS[0];
// Index into SCENE_STARTS of the scene that position falls in: the last that begins at or
// before it, 0 for a position before the first row.
int scene_at(std::int32_t position);

// Draws the frame for frame time F, music position P and video steps S into buf/buf2,
// points displaybuf at the canvas to show; returns 1 at the end of the timeline.
int scene_step(std::int32_t frametime, std::int32_t position, std::int32_t video_steps);

// The calls the script makes, replaceable so that tests can watch them.
struct scene_calls {
    void (*draw_video)(std::uint8_t* canvas, std::int32_t video, std::int32_t bounce, std::int32_t trigger,
                       std::int32_t steps);
    void (*horiz_maf)(const std::uint8_t* src, std::uint8_t* dst, std::int32_t sx, std::int32_t sy,
                      std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h, std::int32_t pitch,
                      std::int32_t height, std::int32_t window);
    void (*filter_kokko)(std::uint8_t* canvas, std::int32_t time, std::int32_t scale, std::int32_t angle,
                         std::int32_t mode);
    void (*mosaic)(const std::uint8_t* src, std::uint8_t* dst);
    void (*plasma)(std::uint8_t* canvas, std::int32_t time);
    void (*stripes_osa)(std::uint8_t* canvas, std::int32_t time);
    void (*pallot)(std::uint8_t* canvas, std::int32_t time, std::int32_t bw, std::int32_t bh, std::int32_t m,
                   std::int32_t speed);
    void (*ratas_osa)(std::uint8_t* canvas, std::int32_t t, std::int32_t a);
    void (*burnpalette)(std::int32_t step, std::int32_t offset);
};
extern scene_calls sc_calls;
extern const scene_calls sc_real_calls;   // the effects and the palette themselves

// The script's state that carries from one drawn frame to the next.
struct scene_state {
    bool steep_at_200;        // the switch to the steep ramp at position 200 has happened
    bool linear_in_3;         // the switch back to the linear ramp in the restarting-video scene
    bool steep_in_5;          // the steep ramp of the plasma scene
    bool linear_in_6;         // the linear ramp from the ball scene on
    bool reverse_latch;       // the reversing video has reversed in the current row
    std::int32_t gear_t0;     // time base of the gears' drop-in
    std::int32_t turn_t0;     // time base of the gears' turning while it runs forward
    std::int32_t turn_mirror; // time base of the gears' turning while it runs backward
    bool gear_rewind = true;  // the one-time rewind of the drop-in is still to come
};
extern scene_state sc_state;

// The script's state as at program start.
void scene_reset();
// The state that changes as the show runs, one region at a time, for a snapshot of the show.
void scene_regions(void (*region)(void* at, std::size_t size));
