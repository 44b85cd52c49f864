// The whole show headless: the real start-up, frame loop and scene script on the offline
// platform, with positions from the replay routine playing the generated song, from the
// first row to the end at 2548.
#include "core/canvas.h"
#include "core/loader.h"
#include "core/offline.h"
#include "core/reset.h"
#include "core/scene.h"
#include "effects/mosaic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct drawn { std::int32_t frametime, position; };
struct switched { std::int32_t position, step, offset; bool operator==(const switched&) const = default; };
std::ostream& operator<<(std::ostream& o, const switched& s)
{
    return o << "ramp (" << s.step << ", " << s.offset << ") at " << s.position;
}

std::vector<drawn> frames;
std::vector<switched> switches;
std::int32_t current_position;
bool final_picture_last;

// What the screen showed on the first drawn frame of a scene, and at 700.
struct entered {
    std::int32_t position;
    bool steep;            // the palette is the steep ramp
    int canvas;            // 1 buf, 2 buf2
    bool screen_is_canvas; // the surface shows that canvas through the palette
};
std::vector<entered> entries;
bool mosaic_at_700 = false;

void record_palette(std::int32_t step, std::int32_t offset)
{
    switches.push_back({current_position, step, offset});
    burnpalette(step, offset);
}

int recorded_step(std::int32_t F, std::int32_t P, std::int32_t S)
{
    frames.push_back({F, P});
    current_position = P;
    return scene_step(F, P, S);
}

int scene_of(std::int32_t P);

// The surface at a spread of points is the canvas looked up in the palette, doubled,
// with the half-bright line under it.
bool screen_shows(const std::uint32_t* px, const std::uint8_t* canvas)
{
    for (int i = 0; i < CANVAS_SHOWN_BYTES; i += 997) {
        const int x = i % CANVAS_W, y = i / CANVAS_W;
        const std::uint32_t* line = px + (SCREEN_BAND + 2 * y) * SCREEN_W;
        const std::uint32_t c = lockup[canvas[i]];
        if (line[2 * x] != c || line[2 * x + 1] != c || line[SCREEN_W + 2 * x] != ((c >> 1) & 0x7F7F7Fu))
            return false;
    }
    return true;
}

bool on_frame(const offline_frame& f)
{
    if (f.drawn && (entries.empty() || scene_of(f.position) != scene_of(entries.back().position)))
        entries.push_back({f.position, lockup[130] == 160 * 0x010101u, displaybuf == buf ? 1 : 2,
                           screen_shows(f.pixels, displaybuf)});
    if (f.drawn && f.position >= 700 && !mosaic_at_700) {
        mosaic_at_700 = displaybuf == buf2 && screen_shows(f.pixels, buf2);
        for (int i = 0; i < CANVAS_SHOWN_BYTES; i += 131)
            mosaic_at_700 = mosaic_at_700 && buf2[i] == buf[mosaic_table[i]];
    }
    // The picture on screen after the last drawn frame: the final picture, doubled.
    const std::uint32_t want = lockup[quendal[320 * 100 + 160]];
    final_picture_last = f.pixels[(SCREEN_BAND + 200) * SCREEN_W + 320] == want &&
                         std::memcmp(displaybuf, quendal, CANVAS_SHOWN_BYTES) == 0;
    return true;
}

// The scene a position belongs to, 1 to 10, or 11 for the end.
int scene_of(std::int32_t P)
{
    const std::int32_t last[] = {347, 399, 599, 799, 1199, 1399, 1599, 1999, 2399, 2547};
    for (int s = 0; s < 10; s++)
        if (P <= last[s])
            return s + 1;
    return 11;
}

TEST(Timeline, EverySceneInOrderPaletteSwitchesWhereTheyBelongAndTheEndAt2548)
{
    fs::path old = fs::current_path();
    fs::current_path(DEMO_BINARY_DIR);
    demo_reset();
    frames.clear();
    switches.clear();
    entries.clear();
    mosaic_at_700 = false;
    scene_calls.burnpalette = record_palette;
    offline_hooks hooks{.frame = on_frame, .audio = nullptr, .scene = recorded_step};
    int status = offline_run(hooks, "timeline");
    scene_calls = scene_real_calls;
    demo_reset();
    fs::current_path(old);
    ASSERT_EQ(status, 0);

    ASSERT_FALSE(frames.empty());
    int scene = 1;
    std::vector<int> visited(12, 0);
    for (const drawn& d : frames) {
        int s = scene_of(d.position);
        EXPECT_GE(s, scene) << "position " << d.position << " after scene " << scene;
        scene = s;
        visited[static_cast<std::size_t>(s)]++;
    }
    for (int s = 1; s <= 11; s++)
        EXPECT_GT(visited[static_cast<std::size_t>(s)], 0) << "scene " << s << " never drawn";
    EXPECT_EQ(visited[11], 1) << "the show goes on after the end";
    EXPECT_EQ(frames.front().frametime, 2);
    EXPECT_EQ(frames.back().position, 2548);
    // About 197.6 s of music at a drawn frame every 40 ms.
    EXPECT_NEAR(static_cast<double>(frames.size()), 197.6 * 25, 10);

    // The switches fall on the drawn frames that first enter their scenes, and the steep
    // ramp of the opening on a drawn frame at exactly 200 when there is one.
    std::vector<switched> expected;
    auto first_at_or_after = [](std::int32_t P) {
        for (const drawn& d : frames)
            if (d.position >= P)
                return d.position;
        return -1;
    };
    for (const drawn& d : frames)
        if (d.position == 200) {
            expected.push_back({200, 16, 1920});
            break;
        }
    expected.push_back({first_at_or_after(400), 1, 0});
    expected.push_back({first_at_or_after(800), 16, 1920});
    expected.push_back({first_at_or_after(1200), 1, 0});
    EXPECT_EQ(switches, expected);
    EXPECT_TRUE(final_picture_last);

    // Each scene's first drawn frame: its ramp and its canvas, on the screen.
    const bool steep_at_200 = expected.size() == 4;
    const bool steep[] = {false, steep_at_200, false, false, true, false, false, false, false, false, false};
    const int canvas[] = {2, 2, 2, 1, 1, 1, 2, 1, 1, 1, 1};
    ASSERT_EQ(entries.size(), 11u);
    for (std::size_t s = 0; s < entries.size(); s++) {
        const entered& e = entries[s];
        EXPECT_EQ(e.steep, steep[s]) << "scene " << s + 1 << " at " << e.position;
        EXPECT_EQ(e.canvas, canvas[s]) << "scene " << s + 1 << " at " << e.position;
        EXPECT_TRUE(e.screen_is_canvas) << "scene " << s + 1 << " at " << e.position;
    }
    EXPECT_TRUE(mosaic_at_700);
}

}  // namespace
