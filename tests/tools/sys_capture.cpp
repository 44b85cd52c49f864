// demo-capture as a user runs it: repeatable digests and stills, the streams ffprobe finds
// in its videos, the soundtrack against modrender's rendering of the song, and bad input
// that fails cleanly without leaving a file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/run.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

const std::string BIN = DEMO_BINARY_DIR;
const std::string CAPTURE = BIN + "/demo-capture";
// A short range: an eighth of order 7, about a second.
const std::vector<std::string> RANGE = {"--from", "700", "--to", "708"};

run_result capture(std::vector<std::string> args, const fs::path& dir = BIN,
                   const std::map<std::string, std::string>& env = {})
{
    args.insert(args.begin(), CAPTURE);
    return run_program(args, dir, env, 60000);
}

std::vector<std::string> with_range(std::vector<std::string> args)
{
    args.insert(args.begin(), RANGE.begin(), RANGE.end());
    return args;
}

// The two lines of --hash: digest, what, count.
struct digests {
    std::string frames, audio;
    long frame_count = -1, sample_count = -1;
};

digests parse_hash(const std::string& out)
{
    digests d;
    std::istringstream in(out);
    std::string hex, what;
    long count;
    while (in >> hex >> what >> count) {
        (what == "frames" ? d.frames : d.audio) = hex;
        (what == "frames" ? d.frame_count : d.sample_count) = count;
        std::getline(in, what);
    }
    return d;
}

// ffprobe's key=value lines for one stream, or for the container.
std::map<std::string, std::string> probe(const fs::path& file, const std::string& what)
{
    std::string out = run_shell("ffprobe -v error " + what + " -of default=nw=1 '" + file.string() + "'");
    std::map<std::string, std::string> m;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (auto eq = line.find('='); eq != std::string::npos)
            m[line.substr(0, eq)] = line.substr(eq + 1);
    return m;
}

struct Capture : ::testing::Test {
    fs::path dir;
    void SetUp() override
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');   // a parameterised test's name has one
        dir = fs::temp_directory_path() / ("capture-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string at(const char* name) const { return (dir / name).string(); }
    // Names in dir, temporary ones included.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(Capture, DigestsOfARangeRepeatAndSoundCoversEveryFrame)
{
    run_result a = capture(with_range({"--hash"}));
    run_result b = capture(with_range({"--hash"}));
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    digests d = parse_hash(a.out);
    EXPECT_EQ(d.frames.size(), 64u) << a.out;
    EXPECT_EQ(d.audio.size(), 64u) << a.out;
    EXPECT_GT(d.frame_count, 40);
    EXPECT_EQ(d.sample_count, d.frame_count * 882);
}

TEST_F(Capture, StillRepeatsAndIsTheFrameAtItsPosition)
{
    ASSERT_EQ(capture({"--still", "700", at("a.png")}).status, 0);
    ASSERT_EQ(capture({"--still", "700", at("b.png")}).status, 0);
    EXPECT_EQ(read_file(at("a.png")), read_file(at("b.png")));
    auto size = probe(at("a.png"), "-show_entries stream=width,height");
    EXPECT_EQ(size["width"], "640");
    EXPECT_EQ(size["height"], "480");

    ASSERT_EQ(capture(with_range({"--lossless", at("range.mkv")})).status, 0);
    const std::string raw = " -f rawvideo -pix_fmt gray -";
    std::string still = run_shell("ffmpeg -v error -i '" + at("a.png") + "'" + raw);
    std::string first = run_shell("ffmpeg -v error -i '" + at("range.mkv") + "' -frames:v 1" + raw);
    ASSERT_EQ(still.size(), 640u * 480u);
    EXPECT_TRUE(still == first) << "the still differs from the range's first frame";
}

// The streams of short captures, as ffprobe reads them back.
struct video_case {
    const char* name;
    std::vector<std::string> args;
    const char* file;
    const char* video_codec;
    const char* audio_codec;
    const char* width;
    const char* height;
};
std::ostream& operator<<(std::ostream& o, const video_case& c) { return o << c.name; }
class CaptureVideo : public Capture, public ::testing::WithParamInterface<video_case> {};

TEST_P(CaptureVideo, FfprobeFindsTheStreamsSizeRateAndLength)
{
    const video_case& c = GetParam();
    digests d = parse_hash(capture(with_range({"--hash"})).out);
    ASSERT_GT(d.frame_count, 0);

    std::vector<std::string> args = c.args;
    args.push_back(at(c.file));
    run_result r = capture(with_range(args));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files(), std::vector<std::string>{c.file});

    auto v = probe(at(c.file), "-count_packets -select_streams v:0 -show_entries stream=codec_name,width,height,r_frame_rate,nb_read_packets");
    EXPECT_EQ(v["codec_name"], c.video_codec);
    EXPECT_EQ(v["width"], c.width);
    EXPECT_EQ(v["height"], c.height);
    EXPECT_EQ(v["r_frame_rate"], "50/1");
    EXPECT_EQ(v["nb_read_packets"], std::to_string(d.frame_count));
    auto a = probe(at(c.file), "-select_streams a:0 -show_entries stream=codec_name,sample_rate,channels");
    EXPECT_EQ(a["codec_name"], c.audio_codec);
    EXPECT_EQ(a["sample_rate"], "44100");
    EXPECT_EQ(a["channels"], "1");
    auto f = probe(at(c.file), "-show_entries format=duration");
    EXPECT_NEAR(std::atof(f["duration"].c_str()), d.frame_count / 50.0, 0.03);
}

INSTANTIATE_TEST_SUITE_P(Outputs, CaptureVideo, ::testing::Values(
    video_case{"mp4", {}, "show.mp4", "h264", "aac", "640", "480"},
    video_case{"mp4_scale_3", {"--scale", "3"}, "show.mp4", "h264", "aac", "1920", "1440"},
    video_case{"lossless", {"--lossless"}, "show.mkv", "ffv1", "flac", "640", "480"},
    video_case{"lossless_scale_2", {"--lossless", "--scale", "2"}, "show.mkv", "ffv1", "flac", "1280", "960"}),
    [](const auto& info) { return std::string(info.param.name); });

// The soundtrack from the start is the song as modrender renders it, sample for sample.
TEST_F(Capture, SoundtrackIsModrendersRenderingOfTheSong)
{
    run_result r = capture({"--to", "1000", "--wav", at("show.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::uint8_t> show = read_file(at("show.wav"));
    ASSERT_GT(show.size(), 44u + 2 * 44100);
    const std::size_t samples = (show.size() - 44) / 2;
    EXPECT_EQ(samples % 882, 0u);

    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", static_cast<double>(samples) / 44100);
    run_result m = run_program({BIN + "/modrender", "--seconds", seconds, BIN + "/data/tehas2.mod", at("song.wav")},
                               BIN, {}, 60000);
    ASSERT_EQ(m.status, 0) << m.err;
    std::vector<std::uint8_t> song = read_file(at("song.wav"));
    ASSERT_EQ(song.size(), show.size());
    EXPECT_TRUE(song == show) << "the soundtrack differs from modrender's rendering";
}

// Bad input and failures: exit status 1, a message on standard error, and nothing left in
// the folder.
struct bad_case {
    const char* name;
    std::vector<std::string> args;   // "@" stands for the test's folder
    const char* says;
    bool elsewhere = false;          // QUENDAL_DATA names the empty test folder
    enum { ffmpeg_installed, ffmpeg_missing, ffmpeg_failing } ffmpeg = ffmpeg_installed;
};
std::ostream& operator<<(std::ostream& o, const bad_case& c) { return o << c.name; }
class CaptureBadInput : public Capture, public ::testing::WithParamInterface<bad_case> {};

TEST_P(CaptureBadInput, FailsWithAMessageAndLeavesNothing)
{
    const bad_case& c = GetParam();
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(a[0] == '@' ? dir.string() + a.substr(1) : a);
    std::map<std::string, std::string> env;
    if (c.elsewhere)
        env["QUENDAL_DATA"] = dir.string();
    fs::path bin = dir / "bin";
    if (c.ffmpeg != bad_case::ffmpeg_installed) {
        fs::create_directories(bin);
        env["PATH"] = bin.string();
    }
    if (c.ffmpeg == bad_case::ffmpeg_failing) {
        std::ofstream(bin / "ffmpeg") << "#!/bin/sh\necho 'no encoder today' >&2\nexit 3\n";
        fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    }
    run_result r = capture(args, c.elsewhere ? dir : fs::path(BIN), env);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    fs::remove_all(bin);
    EXPECT_TRUE(files().empty()) << files().front();
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptureBadInput, ::testing::Values(
    bad_case{"from_never_reached", {"--from", "12000", "--wav", "@/show.wav"}, "position 12000 is never reached"},
    bad_case{"still_never_reached", {"--still", "12000", "@/show.png"}, "position 12000 is never reached"},
    bad_case{"unwritable_folder", {"--wav", "@/missing/show.wav"}, "cannot write"},
    bad_case{"output_is_a_folder", {"--wav", "@"}, "it is a folder"},
    bad_case{"missing_data", {"--wav", "@/show.wav"}, "holds none of the eleven data files", true},
    bad_case{"no_ffmpeg", {"@/show.mp4"}, "ffmpeg is not installed", false, bad_case::ffmpeg_missing},
    bad_case{"ffmpeg_fails", {"--scale", "4", "@/show.mp4"}, "ffmpeg failed (exit status 3)", false,
             bad_case::ffmpeg_failing}),
    [](const auto& info) { return std::string(info.param.name); });

// A wrong command line: exit status 2, one line naming what is wrong, the usage, and
// nothing written.
struct usage_case {
    const char* name;
    std::vector<std::string> args;   // "@" stands for the test's folder
    const char* says;
};
std::ostream& operator<<(std::ostream& o, const usage_case& c) { return o << c.name; }
class CaptureCommandLine : public Capture, public ::testing::WithParamInterface<usage_case> {};

TEST_P(CaptureCommandLine, IsRefusedWithTheUsage)
{
    const usage_case& c = GetParam();
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(a[0] == '@' ? dir.string() + a.substr(1) : a);
    run_result r = capture(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(std::string("demo-capture: ") + c.says, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nusage: demo-capture "), std::string::npos) << r.err;
    EXPECT_TRUE(files().empty()) << files().front();
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptureCommandLine, ::testing::Values(
    usage_case{"unknown_option", {"--frobnicate", "@/show.mp4"}, "unknown option '--frobnicate'"},
    usage_case{"scale_above_4", {"--scale", "5", "@/show.mp4"}, "--scale wants a whole number from 1 to 4"},
    usage_case{"scale_0", {"--scale", "0", "--hash"}, "--scale wants a whole number from 1 to 4"},
    usage_case{"not_a_position", {"--from", "7x4", "--wav", "@/show.wav"}, "--from wants a music position"},
    usage_case{"from_after_to", {"--from", "900", "--to", "700", "--wav", "@/show.wav"}, "--from must be before --to"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Capture, StopSignalRemovesTheUnfinishedVideo)
{
    run_result r = run_program({CAPTURE, "--lossless", "--scale", "2", at("show.mkv")}, BIN, {}, 60000, 1500, SIGTERM);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    EXPECT_TRUE(files().empty()) << files().front();
}

}  // namespace
