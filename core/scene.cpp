// The scene script: the scene table, one row a scene with its first music position, its
// name and its step; each step runs that scene's effects on buf and buf2 and chooses the
// canvas shown. One-time palette switches and the gears' time bases live in scene_st.
// Main thread only.
#include "core/scene.h"

#include "base/maths.h"
#include "core/canvas.h"
#include "core/loader.h"
#include "effects/kokko.h"
#include "effects/maf.h"
#include "effects/mosaic.h"
#include "effects/pallot.h"
#include "effects/plasma.h"
#include "effects/ratas.h"
#include "effects/stripes.h"
#include "effects/video.h"

#include <cmath>
#include <cstring>

const scene_call_table scene_real_calls = {
    .draw_video = draw_video,
    .horiz_maf = horiz_maf,
    .filter_kokko = filter_kokko,
    .mosaic = mosaic,
    .plasma = plasma,
    .stripes_osa = stripes_osa,
    .pallot = pallot,
    .ratas_osa = ratas_osa,
    .burnpalette = burnpalette,
};
scene_call_table scene_calls = scene_real_calls;
constinit scene_state scene_st;

namespace {

// The fire takes the engine's blurred picture from this position on, and the gears' after
// this one.
constexpr std::int32_t ENGINE_FIRE_FROM = 548;
constexpr std::int32_t GEAR_FIRE_AFTER = 1800;

void linear_ramp() { scene_calls.burnpalette(1, 0); }
void steep_ramp() { scene_calls.burnpalette(16, 1920); }

// The ramp on a scene's first drawn frame, once: done records that it has happened.
void switch_ramp_once(bool& done, void (*ramp)())
{
    if (!done) {
        done = true;
        ramp();
    }
}

// The whole shown canvas of buf blurred along its rows into buf2.
void blur(std::int32_t window)
{
    scene_calls.horiz_maf(buf, buf2, 0, 0, 0, 0, CANVAS_W, CANVAS_SHOWN_H, CANVAS_W, CANVAS_SHOWN_H, window);
}

void video(std::int32_t v, std::int32_t trigger, std::int32_t steps)
{
    scene_calls.draw_video(buf, v, 1, trigger, steps);
}

// The swinging video of orders 0 to 3: the wrecking ball.
void wrecking_ball_scene(const scene_frame& frame)
{
    const auto [F, P, R, S] = frame;
    video(1, 0, S);
    // A window of 10 to 59 pixels (25 sin + 35, truncated: the sine never reaches 1 at a
    // whole frame time, so 60 never comes), swinging with a period of 2 pi / 0.03, about
    // 209 ticks.
    auto w = static_cast<std::int32_t>(std::fma(demo_sin(0.03 * F), 25.0, 25.0) + 10.0);
    blur(w);
    displaybuf = buf2;
    if (P == 200)
        switch_ramp_once(scene_st.steep_ramp_at_200, steep_ramp);
}

void punch_scene(const scene_frame& frame)
{
    video(3, 0, frame.video_steps);
    blur(10);
    displaybuf = buf2;
}

// The engine, restarted on rows 0, 16 and 32 of orders 4 and 5, with fire from 548.
void engine_scene(const scene_frame& frame)
{
    const auto [F, P, R, S] = frame;
    switch_ramp_once(scene_st.linear_ramp_for_engine, linear_ramp);
    std::int32_t trigger = R % 16 == 0 && R <= 47 ? 1 : 0;
    video(0, trigger, S);
    blur(5);
    if (P >= ENGINE_FIRE_FROM)
        scene_calls.filter_kokko(buf2, F, 244, 1, 0);
    displaybuf = buf2;
}

// The hand, reversed once on the first drawn frame of rows 0, 4, ... 52; the mosaic
// from order 7.
void hand_scene(const scene_frame& frame)
{
    const auto [F, P, R, S] = frame;
    std::int32_t trigger = 0;
    if (R % 4 == 0 && R <= 55 && !scene_st.reverse_latch) {
        trigger = 2;
        scene_st.reverse_latch = true;
    }
    video(2, trigger, S);
    if (R % 4 != 0)
        scene_st.reverse_latch = false;
    if (P >= 700) {
        scene_calls.mosaic(buf, buf2);
        displaybuf = buf2;
    }
}

void plasma_scene(const scene_frame& frame)
{
    const auto [F, P, R, S] = frame;
    switch_ramp_once(scene_st.steep_ramp_for_plasma, steep_ramp);
    scene_calls.plasma(buf, F);
    auto angle = static_cast<std::int32_t>(demo_sin(0.04 * F) * 6.0);
    scene_calls.filter_kokko(buf, F, 244, angle, 2);
    if (P > 1000)
        scene_calls.stripes_osa(buf, F);
    if (P >= 1148) {
        blur(15);
        displaybuf = buf2;
    }
}

void ball_scene(const scene_frame& frame)
{
    const auto [F, P, R, S] = frame;
    switch_ramp_once(scene_st.linear_ramp_for_balls, linear_ramp);
    std::int32_t modulus = 2 * (R % 4) + 2;
    if (P <= 1299) {
        scene_calls.pallot(buf, F, 1, 1, modulus, 8);
    } else {
        scene_calls.pallot(buf, F, 1, 1, modulus, 8 + (R / 16) % 4);
        if (P >= 1348)
            scene_calls.filter_kokko(buf, F, 244, 0, 2);
    }
}

// The blessing figure, moving only on chosen rows, under a swinging blur.
void blessing_scene(const scene_frame& frame)
{
    const auto [F, P, R, S] = frame;
    scene_st.gear_t0 = F;
    scene_st.turn_t0 = F;
    bool moves = P <= 1499 ? R >= 16 && R <= 39 : R % 16 <= 7;
    video(5, 0, moves ? S : 0);
    // A window from 1 to 17.
    auto n = static_cast<std::int32_t>(std::fma(demo_sin(0.1 * F), 8.0, 9.0));
    blur(n);
    displaybuf = buf2;
}

// The gears: the turning time runs forward in the first half of every pattern and back
// in the second, each half keeping the base the other half goes on from.
void gear_scene(const scene_frame& frame)
{
    const auto [F, P, R, S] = frame;
    std::memset(buf, 0, CANVAS_SHOWN_BYTES);
    if (P > 1647 && scene_st.gear_rewind) {
        scene_st.gear_t0 += 150;
        scene_st.gear_rewind = false;
    }
    if ((R / 32) % 2 == 0) {
        scene_calls.ratas_osa(buf, F - scene_st.gear_t0, F - scene_st.turn_t0);
        scene_st.turn_mirror = 2 * F - scene_st.turn_t0;
    } else {
        scene_calls.ratas_osa(buf, F - scene_st.gear_t0, scene_st.turn_mirror - F);
        scene_st.turn_t0 = 2 * F - scene_st.turn_mirror;
    }
    if (P > GEAR_FIRE_AFTER)
        scene_calls.filter_kokko(buf, F, 244 - R % 8, 1, 0);
}

// The hammer and the head by half pattern, with fire, and the mosaic from order 22.
void hammer_scene(const scene_frame& frame)
{
    const auto [F, P, R, S] = frame;
    video(R % 64 <= 31 ? 6 : 4, 0, S);
    scene_calls.filter_kokko(buf, F, 244, 0, 0);
    if (P > 2199) {
        scene_calls.mosaic(buf, buf2);
        displaybuf = buf2;
    }
}

void final_picture_scene(const scene_frame&) { std::memcpy(buf, quendal, CANVAS_SHOWN_BYTES); }

// The mosaic's glass blocks are 40 pixels square.
void mosaic_init_40() { mosaic_init(40); }

}  // namespace

// The show's scenes: where each begins, what it is called, what draws it, and from where
// its pictures feed the fire (a scene that draws the fire over its own last picture).
constexpr scene_info scenes[] = {
    {0, "Wrecking ball", wrecking_ball_scene, SCENE_NEVER},
    {348, "Punch", punch_scene, SCENE_NEVER},
    {400, "Steam engine", engine_scene, ENGINE_FIRE_FROM},
    {600, "Hand", hand_scene, SCENE_NEVER},
    {800, "Plasma", plasma_scene, 800},
    {1200, "Ball letters", ball_scene, 1200},
    {1400, "Blessing", blessing_scene, SCENE_NEVER},
    {1600, "Gears", gear_scene, GEAR_FIRE_AFTER + 1},
    {2000, "Hammer", hammer_scene, 2000},
    {2400, "Final picture", final_picture_scene, SCENE_NEVER},
};

// Every row filled (a row too few would be left empty, without a name, not refused), the
// first positions rising from the show's first row and inside the show, each carrying
// picture inside its scene: a table out of shape stops the build.
constexpr bool scenes_in_order()
{
    for (int n = 0; n < SCENE_COUNT; n++) {
        const scene_info& s = scenes[n];
        if (!s.name || s.first >= SCENE_END_POSITION || s.first <= (n ? scenes[n - 1].first : -1))
            return false;
        const std::int32_t next = n + 1 < SCENE_COUNT ? scenes[n + 1].first : SCENE_END_POSITION;
        if (s.carries_from != SCENE_NEVER && (s.carries_from < s.first || s.carries_from >= next))
            return false;
    }
    return scenes[0].first == 0;
}
static_assert(scenes_in_order());

// The effects' preparation, in the start-up's order; init_filter builds kokko's tables.
constexpr scene_effect scene_effects[] = {
    {"kokko", init_filter},
    {"maf", init_maf},
    {"plasma", init_plasma},
    {"pallot", init_pallot},
    {"mosaic", mosaic_init_40},
    {"ratas", ratas_init},
};
constexpr bool effects_filled()
{
    for (const scene_effect& e : scene_effects)
        if (!e.name)
            return false;
    return true;
}
static_assert(effects_filled());

void scene_reset() { state_reset(scene_st); }

void scene_regions(state_region region) { state_regions(scene_st, region); }

int scene_at(std::int32_t position)
{
    int n = 0;
    while (n + 1 < SCENE_COUNT && scenes[n + 1].first <= position)
        n++;
    return n;
}

namespace {

void advance_video(std::uint8_t*, std::int32_t video, std::int32_t bounce, std::int32_t trigger, std::int32_t steps)
{
    video_step(video, bounce, trigger, steps);
}
void no_blur(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
             std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t)
{
}
void no_mosaic(const std::uint8_t*, std::uint8_t*) {}
void no_gears(std::uint8_t*, std::int32_t, std::int32_t) {}

}  // namespace

scene_call_table scene_state_calls(const scene_call_table& calls, bool picture_carries)
{
    scene_call_table c = calls;
    c.mosaic = no_mosaic;
    if (!picture_carries) {
        c.draw_video = advance_video;
        c.horiz_maf = no_blur;
        c.ratas_osa = no_gears;
    }
    return c;
}

bool scene_picture_carries(std::int32_t position)
{
    return position >= scenes[scene_at(position)].carries_from;
}

int scene_step(std::int32_t F, std::int32_t P, std::int32_t S)
{
    if (P >= SCENE_END_POSITION)
        return 1;
    scenes[scene_at(P)].step({F, P, P - 100 * (P / 100), S});
    return 0;
}
