// demo-capture as a user runs it: repeatable digests and stills, the streams ffprobe finds
// in its videos, the soundtrack against modrender's rendering of the song, and bad input
// that fails cleanly without leaving a file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

#include <csignal>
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
    return run_program(args, dir, env, 5 * PATIENCE_MS);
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
    video_case{"lossless_scale_2", {"--lossless", "--scale", "2"}, "show.mkv", "ffv1", "flac", "1280", "960"},
    video_case{"preset_archive", {"--preset", "archive"}, "show.mkv", "ffv1", "flac", "640", "480"}),
    [](const auto& info) { return std::string(info.param.name); });

// The archive preset (and --lossless, its other name) holds exactly the frames and the
// sound that --hash digests.
TEST_F(Capture, ArchiveDecodesToTheDigestedFramesAndSound)
{
    digests d = parse_hash(capture(with_range({"--hash"})).out);
    ASSERT_EQ(d.frames.size(), 64u);
    for (const std::vector<std::string>& preset : {std::vector<std::string>{"--preset", "archive"},
                                                   std::vector<std::string>{"--lossless"}}) {
        std::vector<std::string> args = preset;
        args.push_back(at("show.mkv"));
        run_result r = capture(with_range(args));
        ASSERT_EQ(r.status, 0) << preset[0] << ": " << r.err;
        const std::string decode = "ffmpeg -v error -i '" + at("show.mkv") + "' ";
        const std::string frames = run_shell(decode + "-map 0:v -f rawvideo -pix_fmt gray - | sha256sum");
        const std::string sound = run_shell(decode + "-map 0:a -f s16le - | sha256sum");
        EXPECT_EQ(frames.substr(0, 64), d.frames) << preset[0];
        EXPECT_EQ(sound.substr(0, 64), d.audio) << preset[0];
    }
}

// A picture or a stream decoded by ffmpeg into raw bytes: grey pixels, or 16-bit mono
// samples at 48000 Hz.
std::vector<std::uint8_t> decode_grey(const std::string& file, const std::string& what = "")
{
    const std::string raw = run_shell("ffmpeg -v error -i '" + file + "' " + what + " -f rawvideo -pix_fmt gray -");
    return {raw.begin(), raw.end()};
}
std::vector<std::int16_t> decode_sound_48k(const std::string& file)
{
    const std::string raw = run_shell("ffmpeg -v error -i '" + file + "' -map 0:a -ac 1 -ar 48000 -f s16le -");
    std::vector<std::int16_t> s(raw.size() / 2);
    for (std::size_t i = 0; i < s.size(); i++)
        s[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[2 * i]) |
                                         static_cast<std::uint8_t>(raw[2 * i + 1]) << 8);
    return s;
}

// The web preset: a 16:9 1080-line frame with the show's picture in the middle, scaled
// with sharp pixels, encoded as video sites ask for uploads (H.264 High, a closed GOP of
// 25 frames with 2 B-frames, AAC-LC stereo at 48000 Hz, no edit lists, the index first),
// and the sound starting with the picture.
TEST_F(Capture, WebPresetIsASharp1080LineFrameAsVideoSitesAsk)
{
    constexpr int W = 1920, H = 1080, PW = 1440, X0 = (W - PW) / 2;
    ASSERT_EQ(capture({"--still", "700", at("still.png")}).status, 0);
    ASSERT_EQ(capture({"--preset", "web", "--still", "700", at("web.png")}).status, 0);
    const std::vector<std::uint8_t> still = decode_grey(at("still.png"));
    const std::vector<std::uint8_t> web = decode_grey(at("web.png"));
    ASSERT_EQ(still.size(), 640u * 480u);
    ASSERT_EQ(web.size(), std::size_t{W} * H);

    // The still's frame: black bars, and in the middle each pixel the still's pixel under
    // its centre, so only the still's grey levels.
    std::size_t wrong = 0, bars = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const std::uint8_t v = web[static_cast<std::size_t>(y) * W + x];
            if (x < X0 || x >= X0 + PW) {
                bars += v != 0;
                continue;
            }
            const auto sx = static_cast<int>(std::floor((x - X0 + 0.5) * 640.0 / PW));
            const auto sy = static_cast<int>(std::floor((y + 0.5) * 480.0 / H));
            wrong += v != still[static_cast<std::size_t>(sy) * 640 + sx];
        }
    EXPECT_EQ(bars, 0u);
    EXPECT_EQ(wrong, 0u) << "pixels that are not the still's pixel under their centre";

    run_result r = capture({"--preset", "web", "--from", "700", "--to", "716", at("web.mp4")});
    ASSERT_EQ(r.status, 0) << r.err;
    auto v = probe(at("web.mp4"), "-select_streams v:0 -show_entries stream=codec_name,profile,width,height,"
                                  "sample_aspect_ratio,display_aspect_ratio,pix_fmt,r_frame_rate,start_time");
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["profile"], "High");
    EXPECT_EQ(v["width"], "1920");
    EXPECT_EQ(v["height"], "1080");
    EXPECT_EQ(v["sample_aspect_ratio"], "1:1");
    EXPECT_EQ(v["display_aspect_ratio"], "16:9");
    EXPECT_EQ(v["pix_fmt"], "yuv420p");
    EXPECT_EQ(v["r_frame_rate"], "50/1");
    auto a = probe(at("web.mp4"), "-select_streams a:0 -show_entries stream=codec_name,profile,sample_rate,channels");
    EXPECT_EQ(a["codec_name"], "aac");
    EXPECT_EQ(a["profile"], "LC");
    EXPECT_EQ(a["sample_rate"], "48000");
    EXPECT_EQ(a["channels"], "2");

    // A key frame at every 25th frame and nowhere else; runs of at most 2 B-frames.
    std::istringstream types(run_shell("ffprobe -v error -select_streams v:0 -show_entries frame=key_frame,pict_type "
                                       "-of csv=p=0 '" + at("web.mp4") + "'"));
    std::string line;
    int frame = 0, b_run = 0, b_frames = 0;
    while (std::getline(types, line)) {
        if (line.size() < 3 || line[1] != ',')
            continue;   // the first frame's side data, on a line of its own
        EXPECT_EQ(line[0] == '1', frame % 25 == 0) << "frame " << frame << ": " << line;
        b_run = line.find('B') != std::string::npos ? b_run + 1 : 0;
        b_frames += b_run > 0;
        EXPECT_LE(b_run, 2) << "frame " << frame;
        frame++;
    }
    EXPECT_GT(frame, 75);
    EXPECT_GT(b_frames, 0);
    // No edit list, and the index (moov) before the media data.
    const std::vector<std::uint8_t> file = read_file(at("web.mp4"));
    const std::string bytes(file.begin(), file.end());
    EXPECT_EQ(bytes.find("elst"), std::string::npos);
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));

    // The first frame decoded: the web still within the encoding's loss, far from a
    // blurred scaling, which would smear the half-bright lines.
    const std::vector<std::uint8_t> first = decode_grey(at("web.mp4"), "-frames:v 1");
    ASSERT_EQ(first.size(), web.size());
    std::size_t off = 0, total = 0;
    for (std::size_t i = 0; i < web.size(); i++) {
        const int d = std::abs(first[i] - web[i]);
        total += static_cast<std::size_t>(d);
        off += d > 8;
    }
    EXPECT_LT(static_cast<double>(total) / web.size(), 2.0);
    EXPECT_LT(static_cast<double>(off) / web.size(), 0.02);

    // The sound starts with the picture: the soundtrack (at 48000 Hz) matches the file's
    // sound best when moved by the first picture's time.
    ASSERT_EQ(capture({"--from", "700", "--to", "716", "--wav", at("show.wav")}).status, 0);
    const std::vector<std::int16_t> show = decode_sound_48k(at("show.wav"));
    const std::vector<std::int16_t> sound = decode_sound_48k(at("web.mp4"));
    constexpr std::size_t SPAN = 24000, LAGS = 4800;
    ASSERT_GT(show.size(), SPAN);
    ASSERT_GT(sound.size(), SPAN + LAGS);
    std::size_t best_lag = 0;
    long long best = -1;
    for (std::size_t lag = 0; lag < LAGS; lag++) {
        long long diff = 0;
        for (std::size_t i = 0; i < SPAN; i += 5)
            diff += std::abs(sound[lag + i] - show[i]);
        if (best < 0 || diff < best)
            best = diff, best_lag = lag;
    }
    EXPECT_EQ(best_lag, static_cast<std::size_t>(std::lround(std::atof(v["start_time"].c_str()) * 48000)))
        << "the picture starts at " << v["start_time"] << " s";
}

// The soundtrack from the start is the song as modrender renders it, sample for sample.
TEST_F(Capture, SoundtrackIsModrendersRenderingOfTheSong)
{
    run_result r = capture({"--to", "1000", "--wav", at("show.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::uint8_t> show = read_file(at("show.wav"));
    ASSERT_GT(show.size(), 44u + 2 * 44100);
    const std::size_t samples = (show.size() - 44) / 2;
    EXPECT_EQ(samples % 882, 0u);

    // modrender renders whole seconds: the soundtrack is the start of its rendering.
    const std::string seconds = std::to_string(samples / 44100 + 1);
    run_result m = run_program({BIN + "/modrender", "--seconds", seconds, BIN + "/data/tehas2.mod", at("song.wav")},
                               BIN, {}, 60000);
    ASSERT_EQ(m.status, 0) << m.err;
    std::vector<std::uint8_t> song = read_file(at("song.wav"));
    ASSERT_GT(song.size(), show.size());
    EXPECT_TRUE(std::equal(show.begin() + 44, show.end(), song.begin() + 44))
        << "the soundtrack differs from modrender's rendering";
}

// Failures: exit status 1, a message on standard error, and nothing left in the folder.
enum class fake { none, missing, failing, stops_reading, exits_at_once, writes_nothing };
struct bad_case {
    const char* name;
    std::vector<std::string> args;   // "@" stands for the test's folder
    const char* says;
    fake ffmpeg = fake::none;       // a script in place of ffmpeg, or none on PATH
    bool elsewhere = false;          // QUENDAL_DATA names the empty test folder
};
std::ostream& operator<<(std::ostream& o, const bad_case& c) { return o << c.name; }
class CaptureBadInput : public Capture, public ::testing::WithParamInterface<bad_case> {};

// A script in place of ffmpeg, first on PATH.
void put_fake_ffmpeg(const fs::path& bin, fake kind)
{
    fs::create_directories(bin);
    const char* body = "";
    switch (kind) {
    case fake::failing: body = "echo 'no encoder today' >&2\nexit 3\n"; break;
    case fake::stops_reading: body = "exec sleep 600\n"; break;
    case fake::exits_at_once: body = "exit 0\n"; break;
    case fake::writes_nothing: body = "cat <&3 >/dev/null &\ncat >/dev/null\nwait\nexit 0\n"; break;
    default: return;
    }
    std::ofstream(bin / "ffmpeg") << "#!/bin/sh\n" << body;
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
}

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
    if (c.ffmpeg != fake::none) {
        put_fake_ffmpeg(bin, c.ffmpeg);
        env["PATH"] = bin.string() + (c.ffmpeg == fake::missing ? "" : ":/usr/bin:/bin");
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
    bad_case{"missing_data", {"--wav", "@/show.wav"}, "holds none of the eleven data files", fake::none, true},
    bad_case{"no_ffmpeg", {"@/show.mp4"}, "ffmpeg is not installed", fake::missing},
    bad_case{"ffmpeg_fails", {"--scale", "4", "@/show.mp4"}, "ffmpeg failed (exit status 3)", fake::failing},
    bad_case{"ffmpeg_stops_reading", {"--ffmpeg-wait", "1", "@/show.mp4"}, "ffmpeg took nothing for 1 s",
             fake::stops_reading},
    bad_case{"ffmpeg_exits_at_once", {"@/show.mp4"}, "ffmpeg ended before it had taken the whole capture",
             fake::exits_at_once},
    bad_case{"ffmpeg_writes_nothing", {"--from", "700", "--to", "708", "@/show.mp4"},
             "ffmpeg ended without writing anything into /", fake::writes_nothing}),
    [](const auto& info) { return std::string(info.param.name); });

// A song in data/ that the player refuses is named, without a hint that the data is not
// where the capture looks: it is.
TEST_F(Capture, SpoiltSongIsNamedAndNothingIsWritten)
{
    fs::copy(BIN + "/data", dir / "data");
    std::vector<std::uint8_t> mod = read_file(dir / "data" / "tehas2.mod");
    ASSERT_GT(mod.size(), 1084u);
    mod[952] = 100;   // the first order plays a pattern the file does not hold
    std::ofstream(dir / "data" / "tehas2.mod", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(mod.data()), 1084 + 1024);
    run_result r = capture({"--wav", at("show.wav")}, dir, {{"QUENDAL_DATA", (dir / "data").string()}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot play"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("folder"), std::string::npos) << r.err;
    EXPECT_EQ(files(), std::vector<std::string>{"data"});
}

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
    usage_case{"from_after_to", {"--from", "900", "--to", "700", "--wav", "@/show.wav"}, "--from must be before --to"},
    usage_case{"unknown_preset", {"--preset", "youtube", "@/show.mp4"}, "--preset wants web or archive, not 'youtube'"},
    usage_case{"web_preset_scaled", {"--preset", "web", "--scale", "2", "@/show.mp4"}, "--preset web sets its own size"},
    usage_case{"web_preset_not_mp4", {"--preset", "web", "@/show.mkv"}, "--preset web writes MP4"},
    usage_case{"archive_preset_not_mkv", {"--preset", "archive", "@/show.mp4"}, "--preset archive writes Matroska"},
    usage_case{"archive_preset_for_sound", {"--preset", "archive", "--wav", "@/show.wav"},
               "--preset archive is for video output only"},
    usage_case{"web_preset_for_sound", {"--preset", "web", "--wav", "@/show.wav"}, "--preset web has no effect on --wav"},
    usage_case{"two_presets", {"--lossless", "--preset", "web", "@/show.mp4"}, "choose one preset"}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop signal at start-up or mid-run, during a video: ffmpeg is stopped and gone, the
// unfinished file removed, one line said, and the status tells the signal.
struct stop_case {
    const char* name;
    int sig;
    int after_ms;   // after the start; 0: once the video is under way
};
std::ostream& operator<<(std::ostream& o, const stop_case& c) { return o << c.name; }
class CaptureStop : public Capture, public ::testing::WithParamInterface<stop_case> {};

TEST_P(CaptureStop, EndsFfmpegAndLeavesNothing)
{
    const stop_case& c = GetParam();
    // The real ffmpeg, through a script that tells its process id.
    fs::path bin = dir / "bin";
    fs::create_directories(bin);
    const fs::path pid_file = dir / "ffmpeg.pid";
    std::ofstream(bin / "ffmpeg") << "#!/bin/sh\necho $$ > '" << pid_file.string() << "'\nexec /usr/bin/ffmpeg \"$@\"\n";
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    const std::map<std::string, std::string> env = {{"PATH", bin.string() + ":/usr/bin:/bin"}};
    const std::vector<std::string> argv = {CAPTURE, "--lossless", "--scale", "2", at("show.mkv")};
    run_result r;
    if (c.after_ms > 0) {
        r = run_program(argv, BIN, env, PATIENCE_MS, c.after_ms, c.sig);
    } else {
        // Mid-run: once ffmpeg runs and has begun the file.
        const std::string base = (dir / "capture").string();
        const pid_t pid = spawn_program(argv, BIN, env, base + ".out", base + ".err");
        EXPECT_TRUE(wait_until([&] {
            if (program_ended(pid) || !fs::exists(pid_file))
                return program_ended(pid);
            std::error_code ec;
            for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
                if (e.path().filename().string().starts_with(".q") && e.file_size(ec) > 0 && !ec)
                    return true;
            return false;
        })) << "the capture never got under way";
        kill(pid, c.sig);
        r.status = wait_program(pid, PATIENCE_MS);
        std::ifstream e(base + ".err");
        r.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
        fs::remove(base + ".out");
        fs::remove(base + ".err");
    }
    EXPECT_EQ(r.status, 128 + c.sig) << r.err;
    // A signal that comes before main, while the process still starts, ends it by its
    // default action, before anything is made: silently.
    if (c.after_ms == 0 || !r.err.empty()) {
        EXPECT_EQ(r.err, "demo-capture: interrupted; nothing written\n");
    }
    std::ifstream p(pid_file);
    pid_t ffmpeg = 0;
    if (p >> ffmpeg) {
        EXPECT_NE(kill(ffmpeg, 0), 0) << "ffmpeg outlived the capture";
    }
    fs::remove(pid_file);
    fs::remove_all(bin);
    EXPECT_TRUE(files().empty()) << files().front();
}

INSTANTIATE_TEST_SUITE_P(Signals, CaptureStop, ::testing::Values(
    stop_case{"hangup_at_start", SIGHUP, 30},
    stop_case{"interrupt_at_start", SIGINT, 100},
    stop_case{"terminate_at_start", SIGTERM, 200},
    stop_case{"hangup_mid_run", SIGHUP, 0},
    stop_case{"interrupt_mid_run", SIGINT, 0},
    stop_case{"terminate_mid_run", SIGTERM, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
