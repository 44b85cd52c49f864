// One reset for all state: the whole show run twice in one process, with the registry's
// reset before each run, gives the capture's digests both times; and the registry lists
// every reset that a module offers.
#include "core/canvas.h"
#include "core/offline.h"
#include "core/reset.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

// NAME when the line declares `void NAME();` with NAME ending in _reset, else empty.
std::string declared_reset(const std::string& line)
{
    const std::string head = "void ";
    const std::string suffix = "_reset";
    const std::size_t end = line.find("();");
    if (line.rfind(head, 0) != 0 || end == std::string::npos || end < head.size() + suffix.size())
        return "";
    const std::string name = line.substr(head.size(), end - head.size());
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 ||
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
        return "";
    return name;
}

// A module's reset that the registry does not list would leave its state to the next
// show: every reset declared in a layer's headers is in the registry, once.
TEST(Reset, TheRegistryListsEveryResetOfTheLayersOnce)
{
    std::multiset<std::string> listed;
    for (int i = 0; i < demo_state_reset_count; i++)
        listed.insert(demo_state_resets[i].name);

    std::set<std::string> offered;
    for (const char* layer : {"core", "effects", "music", "sound", "base"})
        for (const auto& entry : fs::directory_iterator(fs::path(DEMO_SOURCE_DIR) / layer)) {
            if (entry.path().extension() != ".h")
                continue;
            std::ifstream header(entry.path());
            for (std::string line; std::getline(header, line);)
                if (const std::string name = declared_reset(line); !name.empty())
                    offered.insert(name);
        }
    offered.erase("demo_reset");   // the registry's own runner

    EXPECT_GE(offered.size(), 15u) << "the headers were not found or not read";
    for (const std::string& name : offered)
        EXPECT_EQ(listed.count(name), 1u) << name;
    for (const std::string& name : listed)
        EXPECT_TRUE(offered.count(name)) << name << " is listed but declared nowhere";
}

// A snapshot of the show copies the regions the registry lists: every module with a reset
// lists its regions beside it, except those whose state is not the show's: the data
// blocks (read only once loaded), the hosts' own state, the frame loop's steering, the
// stop request and the controls themselves.
TEST(Reset, EveryResetOfTheShowsStateHasItsRegionsListedOnce)
{
    const std::set<std::string> not_the_shows = {"loader_reset",  "frame_reset",   "controls_reset", "audio_reset",
                                                 "desktop_reset", "offline_reset", "stop_reset",     "sd_reset",
                                                 "dsp16_reset"};
    std::multiset<std::string> listed;
    for (int i = 0; i < demo_state_regions_count; i++)
        listed.insert(demo_state_regions[i].name);
    std::size_t with_regions = 0;
    for (int i = 0; i < demo_state_reset_count; i++) {
        std::string name = demo_state_resets[i].name;
        if (not_the_shows.count(name))
            continue;
        name.replace(name.size() - 6, 6, "_regions");
        EXPECT_EQ(listed.count(name), 1u) << name;
        with_regions++;
    }
    EXPECT_EQ(with_regions, listed.size()) << "a regions function is listed without its reset";
}

}  // namespace
