// One reset for all state: the whole show run twice in one process, with the registry's
// reset before each run, gives the capture's digests both times; the registry lists each
// module once; and each module's reset gives back the state it started with.
#include "core/canvas.h"
#include "core/offline.h"
#include "core/reset.h"
#include "core/scene.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What `demo-capture --hash` prints for the whole show: SHA-256 of every presented frame
// as one grey byte a pixel, and of the soundtrack under them as 16-bit little-endian.
constexpr const char* SHOW_FRAMES = "e209c541a8786c9b17ec88dc88801a12e7e753133d97d06dae9f626256862730";
constexpr const char* SHOW_AUDIO = "2c0cda6ab19e2c41315321e726450cbcb29db011c879c2b5090a562761f87dea";
constexpr std::int64_t SHOW_FRAME_COUNT = 9883;
constexpr std::int64_t SHOW_SAMPLES = 8716806;

struct show_digest {
    std::string frames, audio;
    std::int64_t frame_count = 0, samples = 0;
};

EVP_MD_CTX* frames_ctx;
EVP_MD_CTX* audio_ctx;
std::int64_t frame_count;
std::int64_t samples;
std::int64_t sound_end;   // the soundtrack runs to the end of the last presented frame's tick
std::vector<std::uint8_t> grey(SCREEN_W * SCREEN_H);

bool on_frame(const offline_frame& f)
{
    for (int i = 0; i < SCREEN_W * SCREEN_H; i++)
        grey[i] = static_cast<std::uint8_t>(f.pixels[i]);
    EVP_DigestUpdate(frames_ctx, grey.data(), grey.size());
    frame_count++;
    sound_end = f.sample_end;
    return true;
}

void on_audio(const std::int16_t* s, std::int32_t n, std::int64_t first)
{
    const std::int64_t end = std::min(first + n, sound_end);
    if (end <= first)
        return;
    static std::vector<std::uint8_t> le;
    le.resize(static_cast<std::size_t>(2 * (end - first)));
    for (std::int64_t i = first; i < end; i++) {
        const auto v = static_cast<std::uint16_t>(s[i - first]);
        le[2 * (i - first)] = static_cast<std::uint8_t>(v);
        le[2 * (i - first) + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    EVP_DigestUpdate(audio_ctx, le.data(), le.size());
    samples += end - first;
}

std::string hex(EVP_MD_CTX* ctx)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx, md, &n);
    EVP_MD_CTX_free(ctx);
    std::string out;
    for (unsigned int i = 0; i < n; i++) {
        static const char digits[] = "0123456789abcdef";
        out += digits[md[i] >> 4];
        out += digits[md[i] & 15];
    }
    return out;
}

// The whole show offline from a reset, as demo-capture --hash runs it.
show_digest run_show()
{
    demo_reset();
    frames_ctx = EVP_MD_CTX_new();
    audio_ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(frames_ctx, EVP_sha256(), nullptr);
    EVP_DigestInit_ex(audio_ctx, EVP_sha256(), nullptr);
    frame_count = samples = sound_end = 0;
    EXPECT_EQ(offline_run({.frame = on_frame, .audio = on_audio, .scene = nullptr}, "reset-test"), 0);
    return {hex(frames_ctx), hex(audio_ctx), frame_count, samples};
}

TEST(Reset, TheWholeShowTwiceInOneProcessIsTheCapturedShowBothTimes)
{
    const fs::path old = fs::current_path();
    fs::current_path(DEMO_BINARY_DIR);   // the demo reads data/ below it
    const show_digest first = run_show();
    const show_digest second = run_show();
    demo_reset();
    fs::current_path(old);

    for (const show_digest* d : {&first, &second}) {
        SCOPED_TRACE(d == &first ? "first run" : "second run");
        EXPECT_EQ(d->frame_count, SHOW_FRAME_COUNT);
        EXPECT_EQ(d->samples, SHOW_SAMPLES);
        EXPECT_EQ(d->frames, SHOW_FRAMES);
        EXPECT_EQ(d->audio, SHOW_AUDIO);
    }
}

// The bytes of one module's regions (or tables), in order; none without them.
std::vector<std::uint8_t> region_bytes(void (*regions)(state_region))
{
    static std::vector<std::uint8_t>* into;
    std::vector<std::uint8_t> bytes;
    if (!regions)
        return bytes;
    into = &bytes;
    regions([](void* at, std::size_t size) {
        const auto* b = static_cast<const std::uint8_t*>(at);
        into->insert(into->end(), b, b + size);
    });
    return bytes;
}

// Every module's region bytes and table bytes as the program started: taken before the
// first test runs, when nothing has run yet.
std::vector<std::vector<std::uint8_t>> regions_at_start, tables_at_start;

struct program_start : ::testing::Environment {
    void SetUp() override
    {
        if (!regions_at_start.empty())
            return;   // a repeated run: the program started before the first
        for (int i = 0; i < demo_state_count; i++) {
            regions_at_start.push_back(region_bytes(demo_state[i].regions));
            tables_at_start.push_back(region_bytes(demo_state[i].tables));
        }
    }
};
[[maybe_unused]] ::testing::Environment* const program_start_environment =
    ::testing::AddGlobalTestEnvironment(new program_start);

// Each module once, each with its reset; only the host's state goes without regions and
// tables, so that no state of the show is left out of its snapshots, and only the
// effects whose whole state is built once at start-up are tables alone.
TEST(Reset, EveryModuleOnceAndOnlyTheHostsStateWithoutRegions)
{
    const std::set<std::string> hosts = {"loader", "frame", "controls", "landings", "audio", "desktop", "offline", "host", "sd", "dsp16", "stop"};
    const std::set<std::string> tables_alone = {"maf", "ratas", "plasma", "mosaic"};
    std::multiset<std::string> names;
    std::set<std::string> without_regions, without_either;
    for (int i = 0; i < demo_state_count; i++) {
        const state_module& m = demo_state[i];
        names.insert(m.name);
        EXPECT_NE(m.reset, nullptr) << m.name;
        if (!m.regions)
            without_regions.insert(m.name);
        if (!m.regions && !m.tables)
            without_either.insert(m.name);
    }
    for (const std::string& name : names)
        EXPECT_EQ(names.count(name), 1u) << name;
    EXPECT_EQ(without_either, hosts);
    std::set<std::string> expected = hosts;
    expected.insert(tables_alone.begin(), tables_alone.end());
    EXPECT_EQ(without_regions, expected);
}

// A module whose reset puts back less than it started with, or whose start is made by
// code at program start rather than by its state's initialisers, leaves different bytes:
// after a start-up and a frame of every scene, each module's reset gives back the very
// bytes of its regions and tables at program start.
TEST(Reset, AfterEveryScenesFrameEachResetGivesBackTheProgramStartsBytes)
{
    const fs::path old = fs::current_path();
    fs::current_path(DEMO_BINARY_DIR);   // the demo reads data/ below it
    demo_reset();
    ASSERT_EQ(offline_run({.frame = [](const offline_frame& f) { return f.pass < 60; }, .audio = nullptr,
                           .scene = nullptr},
                          "reset-test"),
              0);
    fs::current_path(old);
    // The start-up loaded the data, so every scene draws with the real effects.
    std::int32_t F = 1000;
    for (std::int32_t P : {100, 200, 370, 560, 750, 1150, 1350, 1450, 1650, 1850, 2250, 2450})
        scene_step(F += 2, P, 1);

    bool changed = false, tables_built = false;
    for (int i = 0; i < demo_state_count; i++) {
        const auto at = static_cast<std::size_t>(i);
        changed = changed || region_bytes(demo_state[i].regions) != regions_at_start[at];
        tables_built = tables_built || region_bytes(demo_state[i].tables) != tables_at_start[at];
    }
    EXPECT_TRUE(changed) << "the show changed no state: the check below checks nothing";
    EXPECT_TRUE(tables_built) << "the start-up built no table: the check below checks nothing";

    demo_reset();
    for (int i = 0; i < demo_state_count; i++) {
        const auto at = static_cast<std::size_t>(i);
        EXPECT_TRUE(region_bytes(demo_state[i].regions) == regions_at_start[at]) << demo_state[i].name;
        EXPECT_TRUE(region_bytes(demo_state[i].tables) == tables_at_start[at]) << demo_state[i].name << " tables";
    }
}

}  // namespace
