// The scene script: the scene table, which says where each scene of the show begins, what
// it is called and which step draws its frames, and the step that runs it on each drawn
// frame; beside it, the effects' preparation at start-up, also a table.
#pragma once
#include "layer.h"
#include <cstdint>

#include "base/state.h"

constexpr std::int32_t SCENE_END_POSITION = 2548;   // order 25, row 48: the show ends

// One drawn frame as a scene's step reads it.
struct scene_frame {
    std::int32_t frametime;     // F: 20-ms ticks since the frame clock started
    std::int32_t position;      // P: music position, order x 100 + row
    std::int32_t row;           // R: P - 100 x (P / 100)
    std::int32_t video_steps;   // S: frames the videos advance
};
// One scene: the first music position it draws, its name, its step, which runs its
// effects on buf and buf2 and points displaybuf at the canvas to show, and the first
// position whose picture reaches a later frame (feeds the fire's feedback), or
// SCENE_NEVER when every picture of the scene is only shown.
struct scene_info {
    std::int32_t first;
    const char* name;
    void (*step)(const scene_frame& frame);
    std::int32_t carries_from;
};
constexpr std::int32_t SCENE_NEVER = INT32_MAX;
// The scenes in the order they run, each up to the next one's first position, the last up
// to SCENE_END_POSITION. A new scene is one more row of the table (core/scene.cpp), and
// one more here: the table's definition does not compile with another count.
constexpr int SCENE_COUNT = 10;
extern const scene_info scenes[SCENE_COUNT];
// Index into scenes of the scene that position falls in: the last that begins at or
// before it, 0 for a position before the first row.
int scene_at(std::int32_t position);

// Draws the frame for frame time F, music position P and video steps S into buf/buf2,
// points displaybuf at the canvas to show; returns 1 at the end of the timeline.
int scene_step(std::int32_t frametime, std::int32_t position, std::int32_t video_steps);

// The effects' preparation at start-up, in its order: each effect's name and the call
// that builds its tables. The count is checked by the table's definition, as above.
struct scene_effect {
    const char* name;
    void (*init)();
};
constexpr int SCENE_EFFECT_COUNT = 6;
extern const scene_effect scene_effects[SCENE_EFFECT_COUNT];

// The calls the script makes, replaceable so that tests can watch them: a host's or a
// test's choice, not the show's state, so no reset touches them.
struct scene_call_table {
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
extern scene_call_table scene_calls;
extern const scene_call_table scene_real_calls;   // the effects and the palette themselves
// The calls for a run that keeps the show's state but not every picture: calls, with the
// mosaic, whose picture is only ever shown, drawing nothing, and where the frame's picture
// does not carry (scene_picture_carries), the videos only advanced and the blur and the
// gears drawing nothing as well.
scene_call_table scene_state_calls(const scene_call_table& calls, bool picture_carries);
// Whether the picture drawn at position reaches a later frame, from its scene's row of the
// table (carries_from). Any other frame's picture is only shown, and the next frame draws
// every shown pixel again.
bool scene_picture_carries(std::int32_t position);

// The script's state that carries from one drawn frame to the next: the module's one
// state struct.
struct scene_state {
    bool steep_ramp_at_200 = false;       // the steep ramp of the first drawn frame at position 200
    bool linear_ramp_for_engine = false;  // the linear ramp of the engine scene's first frame
    bool steep_ramp_for_plasma = false;   // the steep ramp of the plasma scene's first frame
    bool linear_ramp_for_balls = false;   // the linear ramp of the ball scene's first frame, for the rest
    bool reverse_latch = false;           // the reversing video has reversed in the current row
    std::int32_t gear_t0 = 0;             // time base of the gears' drop-in
    std::int32_t turn_t0 = 0;             // time base of the gears' turning while it runs forward
    std::int32_t turn_mirror = 0;         // time base of the gears' turning while it runs backward
    bool gear_rewind = true;              // the one-time rewind of the drop-in is still to come
};
extern scene_state scene_st;

// The script's state as at program start.
void scene_reset();
// Its state as one region, for a snapshot of the show.
void scene_regions(state_region region);
