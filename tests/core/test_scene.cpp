// The scene script, its effect calls recorded: which scene a position picks, with what
// arguments, on which canvas, the one-time palette switches and the gears' time bases;
// and the effects' preparation, each entry building its own effect's tables.
#include "core/canvas.h"
#include "core/loader.h"
#include "core/reset.h"
#include "core/scene.h"
#include "effects/kokko.h"
#include "effects/maf.h"
#include "effects/mosaic.h"
#include "effects/pallot.h"
#include "effects/plasma.h"
#include "effects/ratas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// One recorded call: the effect's name and its integer arguments, canvases as "buf" or
// "buf2" offsets of 0 (a canvas is recorded as 1 for buf, 2 for buf2).
struct call {
    std::string name;
    std::vector<std::int32_t> args;
    bool operator==(const call&) const = default;
};
std::ostream& operator<<(std::ostream& o, const call& c)
{
    o << c.name << '(';
    for (std::size_t i = 0; i < c.args.size(); i++)
        o << (i ? ", " : "") << c.args[i];
    return o << ')';
}

std::vector<call> calls;

std::int32_t canvas_id(const std::uint8_t* p) { return p == buf ? 1 : p == buf2 ? 2 : 0; }

const scene_call_table recorder = {
    .draw_video = [](std::uint8_t* c, std::int32_t v, std::int32_t b, std::int32_t t, std::int32_t s) {
        calls.push_back({"video", {canvas_id(c), v, b, t, s}});
    },
    .horiz_maf = [](const std::uint8_t* src, std::uint8_t* dst, std::int32_t sx, std::int32_t sy, std::int32_t dx,
       std::int32_t dy, std::int32_t w, std::int32_t h, std::int32_t pitch, std::int32_t height,
       std::int32_t window) {
        EXPECT_EQ(canvas_id(src), 1);
        EXPECT_EQ(canvas_id(dst), 2);
        EXPECT_EQ((std::vector<std::int32_t>{sx, sy, dx, dy, w, h, pitch, height}),
                  (std::vector<std::int32_t>{0, 0, 0, 0, 320, 192, 320, 192}));
        calls.push_back({"blur", {window}});
    },
    .filter_kokko = [](std::uint8_t* c, std::int32_t t, std::int32_t scale, std::int32_t angle, std::int32_t mode) {
        calls.push_back({"fire", {canvas_id(c), t, scale, angle, mode}});
    },
    .mosaic = [](const std::uint8_t* src, std::uint8_t* dst) { calls.push_back({"mosaic", {canvas_id(src), canvas_id(dst)}}); },
    .plasma = [](std::uint8_t* c, std::int32_t t) { calls.push_back({"plasma", {canvas_id(c), t}}); },
    .stripes_osa = [](std::uint8_t* c, std::int32_t t) { calls.push_back({"stripes", {canvas_id(c), t}}); },
    .pallot = [](std::uint8_t* c, std::int32_t t, std::int32_t bw, std::int32_t bh, std::int32_t m, std::int32_t speed) {
        calls.push_back({"balls", {canvas_id(c), t, bw, bh, m, speed}});
    },
    .ratas_osa = [](std::uint8_t* c, std::int32_t t, std::int32_t a) { calls.push_back({"gears", {canvas_id(c), t, a}}); },
    .burnpalette = [](std::int32_t step, std::int32_t offset) { calls.push_back({"palette", {step, offset}}); },
};

struct Scene : ::testing::Test {
    std::uint8_t picture[CANVAS_SHOWN_BYTES];
    std::uint8_t* saved_quendal = quendal;
    void SetUp() override
    {
        scene_reset();
        scene_calls = recorder;
        calls.clear();
        for (int i = 0; i < CANVAS_SHOWN_BYTES; i++)
            picture[i] = static_cast<std::uint8_t>(i * 13 + 1);
        quendal = picture;
    }
    void TearDown() override
    {
        scene_calls = scene_real_calls;
        quendal = saved_quendal;
        scene_reset();
    }
    // One drawn frame as the frame loop makes it: displaybuf reset to buf first.
    std::vector<call> step(std::int32_t F, std::int32_t P, std::int32_t S = 1, int* quit = nullptr)
    {
        calls.clear();
        displaybuf = buf;
        int q = scene_step(F, P, S);
        if (quit)
            *quit = q;
        return calls;
    }
};

using calls_t = std::vector<call>;

TEST_F(Scene, OpeningScenesPickTheirEffectsByPosition)
{
    // F = 0: the swinging window is sin(0) * 25 + 25 + 10.
    EXPECT_EQ(step(0, 347), (calls_t{{"video", {1, 1, 1, 0, 1}}, {"blur", {35}}}));
    EXPECT_EQ(displaybuf, buf2);
    EXPECT_EQ(step(0, 348, 2), (calls_t{{"video", {1, 3, 1, 0, 2}}, {"blur", {10}}}));
    EXPECT_EQ(displaybuf, buf2);
    EXPECT_EQ(step(7, 547), (calls_t{{"palette", {1, 0}}, {"video", {1, 0, 1, 0, 1}}, {"blur", {5}}}));
    EXPECT_EQ(step(8, 548), (calls_t{{"video", {1, 0, 1, 0, 1}}, {"blur", {5}}, {"fire", {2, 8, 244, 1, 0}}}));
    EXPECT_EQ(displaybuf, buf2);
    EXPECT_EQ(step(9, 663), (calls_t{{"video", {1, 2, 1, 0, 1}}}));
    EXPECT_EQ(displaybuf, buf);
    EXPECT_EQ(step(10, 700), (calls_t{{"video", {1, 2, 1, 2, 1}}, {"mosaic", {1, 2}}}));
    EXPECT_EQ(displaybuf, buf2);
}

TEST_F(Scene, SwingingWindowRunsFromTenTo59)
{
    int lo = 99, hi = 0;
    for (std::int32_t F = 0; F < 420; F++) {
        step(F, 100);
        ASSERT_EQ(calls.size(), 2u);
        lo = std::min(lo, calls[1].args[0]);
        hi = std::max(hi, calls[1].args[0]);
    }
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 59);   // 25 * sin + 35 stays just under 60 at whole ticks
}

TEST_F(Scene, SteepRampAtPosition200OnlyOnADrawnFrameAndOnlyOnce)
{
    step(2, 199);
    EXPECT_EQ(step(4, 200).back(), (call{"palette", {16, 1920}}));
    EXPECT_EQ(step(6, 200).back().name, "blur");
    EXPECT_EQ(step(8, 201).back().name, "blur");

    scene_reset();
    for (std::int32_t P : {199, 201, 202})
        EXPECT_EQ(step(2, P).back().name, "blur") << P;
}

TEST_F(Scene, EngineRestartsOnEveryDrawnFrameOfRows0And16And32)
{
    auto trigger = [&](std::int32_t P) {
        for (const call& c : step(2, P))
            if (c.name == "video")
                return c.args[3];
        return -1;
    };
    for (std::int32_t P : {400, 400, 416, 416, 416, 432, 516, 532})
        EXPECT_EQ(trigger(P), 1) << P;
    for (std::int32_t P : {401, 417, 448, 449, 548, 563})
        EXPECT_EQ(trigger(P), 0) << P;
}

TEST_F(Scene, HandReversesOnceOnTheFirstFrameOfEveryFourthRowUpTo52)
{
    auto trigger = [&](std::int32_t P) { return step(2, P).front().args[3]; };
    EXPECT_EQ(trigger(608), 2);
    EXPECT_EQ(trigger(608), 0);   // a second frame in row 8
    EXPECT_EQ(trigger(609), 0);
    EXPECT_EQ(trigger(612), 2);
    EXPECT_EQ(trigger(651), 0);
    EXPECT_EQ(trigger(652), 2);
    EXPECT_EQ(trigger(653), 0);
    EXPECT_EQ(trigger(656), 0);
    EXPECT_EQ(trigger(657), 0);
    EXPECT_EQ(trigger(660), 0);
    // Rows 4 and 8 drawn with no frame between them: the latch still holds.
    scene_reset();
    EXPECT_EQ(trigger(604), 2);
    EXPECT_EQ(trigger(608), 0);
}

TEST_F(Scene, PlasmaSceneAddsStripesAfter1000AndTheBlurFrom1148)
{
    const std::int32_t F = 30;
    const std::int32_t angle = 5;   // 6 sin(1.2) = 5.59, truncated
    EXPECT_EQ(step(F, 1000), (calls_t{{"palette", {16, 1920}}, {"plasma", {1, F}}, {"fire", {1, F, 244, angle, 2}}}));
    EXPECT_EQ(displaybuf, buf);
    EXPECT_EQ(step(F, 1001), (calls_t{{"plasma", {1, F}}, {"fire", {1, F, 244, angle, 2}}, {"stripes", {1, F}}}));
    EXPECT_EQ(step(F, 1148), (calls_t{{"plasma", {1, F}}, {"fire", {1, F, 244, angle, 2}}, {"stripes", {1, F}},
                                      {"blur", {15}}}));
    EXPECT_EQ(displaybuf, buf2);
    // 6 sin(-1.6) = -5.997, truncated toward zero.
    EXPECT_EQ(step(-40, 800)[1], (call{"fire", {1, -40, 244, -5, 2}}));
}

TEST_F(Scene, BallsChangeModulusByRowAndSpeedByQuarterPattern)
{
    EXPECT_EQ(step(5, 1203), (calls_t{{"palette", {1, 0}}, {"balls", {1, 5, 1, 1, 8, 8}}}));
    EXPECT_EQ(step(5, 1261), (calls_t{{"balls", {1, 5, 1, 1, 4, 8}}}));
    EXPECT_EQ(step(5, 1316), (calls_t{{"balls", {1, 5, 1, 1, 2, 9}}}));
    EXPECT_EQ(step(5, 1347), (calls_t{{"balls", {1, 5, 1, 1, 8, 10}}}));
    EXPECT_EQ(step(5, 1348), (calls_t{{"balls", {1, 5, 1, 1, 2, 11}}, {"fire", {1, 5, 244, 0, 2}}}));
    EXPECT_EQ(displaybuf, buf);
}

TEST_F(Scene, BlessingFigureMovesOnlyOnItsRows)
{
    auto steps = [&](std::int32_t P) { return step(2, P, 3).front().args[4]; };
    EXPECT_EQ(steps(1410), 0);
    EXPECT_EQ(steps(1416), 3);
    EXPECT_EQ(steps(1439), 3);
    EXPECT_EQ(steps(1440), 0);
    for (std::int32_t r = 0; r < 64; r++)
        EXPECT_EQ(steps(1500 + r), r % 16 <= 7 ? 3 : 0) << r;
    const std::int32_t F = 16;   // sin(1.6) * 8 + 9 = 16.996
    EXPECT_EQ(step(F, 1450)[1], (call{"blur", {16}}));
    EXPECT_EQ(displaybuf, buf2);
    EXPECT_EQ(scene_st.gear_t0, F);
    EXPECT_EQ(scene_st.turn_t0, F);
}

TEST_F(Scene, GearsRewindOnceAndTurnBackAndForthWithoutAJump)
{
    step(1000, 1599);            // the last blessing frame sets both time bases
    std::memset(buf, 7, CANVAS_SHOWN_BYTES);
    EXPECT_EQ(step(1002, 1600), (calls_t{{"gears", {1, 2, 2}}}));
    EXPECT_EQ(buf[0], 0);        // the shown canvas is cleared first
    EXPECT_EQ(step(1010, 1631), (calls_t{{"gears", {1, 10, 10}}}));
    // Row 32: the turning time falls from where it stood.
    EXPECT_EQ(step(1012, 1632), (calls_t{{"gears", {1, 12, 8}}}));
    EXPECT_EQ(step(1020, 1647), (calls_t{{"gears", {1, 20, 0}}}));
    // From row 48 on the drop-in time falls by 150, once.
    EXPECT_EQ(step(1022, 1648), (calls_t{{"gears", {1, 22 - 150, -2}}}));
    EXPECT_EQ(step(1024, 1649), (calls_t{{"gears", {1, 24 - 150, -4}}}));
    // The next pattern's first half runs forward again from there.
    EXPECT_EQ(step(1026, 1700), (calls_t{{"gears", {1, 26 - 150, -2}}}));
    EXPECT_EQ(step(1028, 1760), (calls_t{{"gears", {1, 28 - 150, -4}}}));
}

TEST_F(Scene, GearFireScaleCyclesEveryEightRowsFrom1801)
{
    EXPECT_EQ(step(3, 1800).size(), 1u);
    for (std::int32_t r = 1; r < 64; r++) {
        calls_t c = step(3, 1800 + r);
        ASSERT_EQ(c.size(), 2u);
        EXPECT_EQ(c[1], (call{"fire", {1, 3, 244 - r % 8, 1, 0}})) << r;
    }
}

TEST_F(Scene, HammerAndHeadByHalfPatternThenTheMosaic)
{
    EXPECT_EQ(step(4, 2031), (calls_t{{"video", {1, 6, 1, 0, 1}}, {"fire", {1, 4, 244, 0, 0}}}));
    EXPECT_EQ(displaybuf, buf);
    EXPECT_EQ(step(4, 2132), (calls_t{{"video", {1, 4, 1, 0, 1}}, {"fire", {1, 4, 244, 0, 0}}}));
    EXPECT_EQ(step(4, 2200), (calls_t{{"video", {1, 6, 1, 0, 1}}, {"fire", {1, 4, 244, 0, 0}}, {"mosaic", {1, 2}}}));
    EXPECT_EQ(displaybuf, buf2);
}

// A scene runs from its first position up to the next scene's: the row before a scene's
// first belongs to the scene before, and a position before the first row to the first.
TEST(SceneTable, EachSceneFromItsFirstPositionToTheNextOnesWithItsOwnName)
{
    std::set<std::string> names;
    EXPECT_EQ(scene_at(-37), 0);
    for (int n = 0; n < SCENE_COUNT; n++) {
        SCOPED_TRACE(scenes[n].name);
        EXPECT_EQ(scene_at(scenes[n].first), n);
        if (n > 0) {
            EXPECT_EQ(scene_at(scenes[n].first - 1), n - 1);
        }
        EXPECT_TRUE(names.insert(scenes[n].name).second) << "named twice";
        EXPECT_FALSE(names.count(""));
    }
    EXPECT_EQ(scene_at(SCENE_END_POSITION - 1), SCENE_COUNT - 1);
}

// The start-up builds the effects' tables in this order, and each entry builds its own
// effect's, none of the others'.
TEST(SceneEffects, EachEntryBuildsItsOwnEffectsTablesInTheStartUpsOrder)
{
    const std::map<std::string, std::function<bool()>> built = {
        {"kokko", [] { return kerto_taulu1[255 * 256 + 255] == 255 && kertaa_320[1] == 320; }},
        {"maf", [] { return maf_divtable[2 * 256 + 11] == 5; }},
        {"plasma", [] { return plasma_table[0] == 94; }},
        {"pallot", [] { return balls[64 * 255 + 8 * 4 + 4] != 0; }},
        {"mosaic", [] { return mosaic_table[0] == 48 * 320 + 80; }},   // for 40-pixel blocks
        {"ratas", [] { return mask[32 * 64 + 32] == 1; }},
    };
    for (const scene_effect& effect : scene_effects) {
        SCOPED_TRACE(effect.name);
        demo_reset();
        effect.init();
        for (const auto& [name, is_built] : built)
            EXPECT_EQ(is_built(), name == effect.name) << name;
    }
    demo_reset();
}

// A run that keeps the show's state but not every picture (the landings') may leave out
// only calls whose module keeps no show state: the registry lists each module's regions.
// The videos keep theirs, so their call is replaced by one that advances them undrawn.
TEST(SceneStateCalls, LeaveOutOnlyCallsOfModulesWithoutShowState)
{
    struct slot {
        const char* module;   // as the registry names it
        bool (*replaced)(const scene_call_table& c);
    };
    const slot slots[] = {
        {"video", [](const scene_call_table& c) { return c.draw_video != recorder.draw_video; }},
        {"maf", [](const scene_call_table& c) { return c.horiz_maf != recorder.horiz_maf; }},
        {"kokko", [](const scene_call_table& c) { return c.filter_kokko != recorder.filter_kokko; }},
        {"mosaic", [](const scene_call_table& c) { return c.mosaic != recorder.mosaic; }},
        {"plasma", [](const scene_call_table& c) { return c.plasma != recorder.plasma; }},
        {"stripes", [](const scene_call_table& c) { return c.stripes_osa != recorder.stripes_osa; }},
        {"pallot", [](const scene_call_table& c) { return c.pallot != recorder.pallot; }},
        {"ratas", [](const scene_call_table& c) { return c.ratas_osa != recorder.ratas_osa; }},
        {"canvas", [](const scene_call_table& c) { return c.burnpalette != recorder.burnpalette; }},
    };
    std::set<std::string> with_regions;
    for (int i = 0; i < demo_state_count; i++)
        if (demo_state[i].regions)
            with_regions.insert(demo_state[i].name);
    std::set<std::string> replaced;
    for (bool carries : {true, false}) {
        const scene_call_table c = scene_state_calls(recorder, carries);
        for (const slot& s : slots) {
            if (s.replaced(c)) {
                replaced.insert(s.module);
                if (std::string(s.module) != "video") {
                    EXPECT_FALSE(with_regions.count(s.module)) << s.module << " keeps show state";
                }
            }
        }
    }
    EXPECT_EQ(replaced, (std::set<std::string>{"video", "maf", "mosaic", "ratas"}));
}

TEST_F(Scene, FinalPictureThenTheEndAt2548)
{
    int quit = -1;
    std::memset(buf, 0, CANVAS_SHOWN_BYTES);
    EXPECT_TRUE(step(5, 2400, 1, &quit).empty());
    EXPECT_EQ(quit, 0);
    EXPECT_EQ(std::memcmp(buf, picture, CANVAS_SHOWN_BYTES), 0);
    step(6, 2547, 1, &quit);
    EXPECT_EQ(quit, 0);
    buf[0] ^= 0xFF;
    EXPECT_TRUE(step(7, 2548, 1, &quit).empty());
    EXPECT_EQ(quit, 1);
    EXPECT_EQ(displaybuf, buf);
    EXPECT_NE(buf[0], picture[0]);   // nothing is drawn at the end
}

}  // namespace
