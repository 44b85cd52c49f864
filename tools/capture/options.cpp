// demo-capture's command line: the usage and help texts, the options and their checks.
// State: the options as parsed and the name the program was started under, both written
// once by options_parse on the main thread and only read afterwards.
#include "tools/capture/capture.h"

#include "base/cmdline.h"
#include "core/datadir.h"
#include "tools/numbers.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include <getopt.h>

namespace {

// Highest position parse_position accepts: 12799, order 127 and row 99, which is past order 127's
// last row and so means "at or after" its end; the 12799 in parse_position's message must match
// it.
constexpr std::int32_t LAST_POSITION = 127 * 100 + 99;   // order 127; rows above 63 mean the next order

// The help's figures are the offline show's: one frame a music tick, the mixer's 16-bit rate.
static_assert(FRAME_RATE == 50, "the help says 50 frames a second");
static_assert(OFFLINE_RATE == 44100, "the help says 44100 Hz");

// The usage, the help and the data help, in that order; fail_usage, cmdline_help and
// cmdline_unknown all show from this one table.
const program_text text = {
    "usage: NAME [--from POS] [--to POS] [--scale N] OUT.mp4\n"
    "       NAME [--from POS] [--to POS] --preset web OUT.mp4\n"
    "       NAME [--from POS] [--to POS] [--scale N] --preset archive OUT.mkv\n"
    "       NAME [--from POS] [--to POS] --wav OUT.wav|-\n"
    "       NAME [--from POS] [--to POS] [--scale N | --preset web] --hash\n"
    "       NAME [--scale N | --preset web] --still POS OUT.png|-\n",
    "Runs the demo without a display or a sound device, 50 frames a second, and captures\n"
    "what it shows and plays. It finds the demo's data as the demo does (below).\n"
    "\n"
    "  OUT.mp4         H.264 video with AAC sound (.mp4, .mov or .mkv), encoded by ffmpeg\n"
    "  --preset web    for video sites, which encode it again: 1920 x 1080 (16:9), the\n"
    "                  picture 1440 x 1080 in the middle with sharp pixels, H.264 High\n"
    "                  profile at 12 Mb/s with a key frame every 25 frames, AAC sound,\n"
    "                  stereo, 48000 Hz, 384 kb/s, in OUT.mp4 (as YouTube advises uploads)\n"
    "  --preset archive  lossless: FFV1 video with FLAC sound in OUT.mkv, the frames and\n"
    "                  the sound exactly as --hash digests them\n"
    "  --lossless      the same as --preset archive\n"
    "  --wav           the soundtrack alone: 44100 Hz, 16-bit, mono\n"
    "  --hash          print a SHA-256 digest of the raw frames (grey, one byte a pixel,\n"
    "                  as sent to ffmpeg) and one of the soundtrack (16-bit little-endian)\n"
    "  --still POS     the first frame drawn at or after music position POS, as a PNG\n"
    "                  (with --preset web: the frame as that video has it)\n"
    "  --from POS      start at the first frame drawn at or after POS (default: the start)\n"
    "  --to POS        end before the first frame drawn at or after POS (default: the end)\n"
    "  --scale N       each pixel becomes an N x N block, N from 1 to 4 (default 1: 640 x 480)\n"
    "                  (not with --preset web, which sets its own size)\n"
    "  --ffmpeg-wait S give up when ffmpeg takes nothing, or does not end, for S seconds\n"
    "                  (default 30)\n"
    "  -h, --help      this text\n"
    "  --version       the version\n"
    "A music position is order x 100 + row: 700 is order 7, row 0. Rows run 0 to 63, so\n"
    "a position such as 370 is first reached at 400.\n"
    "The output is written under a temporary name beside OUT and renamed over OUT when\n"
    "complete, with the mode OUT had; a device or a FIFO is written into, and - is\n"
    "standard output (a WAV stream's header gives the largest length). A name that starts\n"
    "with - follows --.\n"
    "\n"
    "Exit status: 0 when the output is complete; 1 when the data cannot be found or read,\n"
    "a position is never reached, ffmpeg fails or the output cannot be written (nothing is\n"
    "left under its name); 2 for a wrong command line; 128 + the signal's number after\n"
    "Ctrl-C (SIGINT), kill (SIGTERM) or a hang-up (SIGHUP), which stop ffmpeg and leave\n"
    "nothing written.\n"
    "\n",
    data_help,
};

// The options, and the name the program was started under for the messages.
struct options_state {
    // Starts at capture_options' own initial values; options_parse overwrites only what the
    // command line names.
    capture_options opt;
    // Set before the first getopt_long call, so every usage message can name the program.
    const char* argv0 = nullptr;
};
options_state opt_st;

// Formats one string into 512 bytes and cuts anything longer. Callers with text that may hold a %
// pass it through "%s", so it is not read as a format.
[[noreturn]] void fail_usage(const char* fmt, const char* arg)
{
    char line[512];
    std::snprintf(line, sizeof line, fmt, arg);
    cmdline_wrong(text, opt_st.argv0, line);
}

// A music position: order x 100 + row, orders 0 to 127. A row number above 63 names no
// row, but "at or after" it is the next order's first row.
std::int32_t parse_position(const char* text, const char* option)
{
    long v = 0;
    // The range 0 to LAST_POSITION is checked here; a value outside it or not a whole number ends
    // the run with a usage message.
    if (!parse_whole(text, 0, LAST_POSITION, &v)) {
        std::string what = std::string(option) + " wants a music position (order x 100 + row, 0 to 12799), not '" +
                           text + "'";
        fail_usage("%s", what.c_str());
    }
    return static_cast<std::int32_t>(v);
}

// Case-insensitive on s only, so tail must be lowercase: "CLIP.MP4" ends with ".mp4", but ".MP4"
// would match nothing.
bool ends_with(const std::string& s, const char* tail)
{
    const std::size_t n = std::strlen(tail);
    if (s.size() < n)
        return false;
    for (std::size_t i = 0; i < n; i++)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i])
            return false;
    return true;
}

}  // namespace

void options_parse(int argc, char** argv)
{
    // Values start at 1000, above any single-character option, so the default case can tell a long
    // option missing its value (optopt is its value here) from an unknown one (optopt below HELP).
    enum { HELP = 1000, VERSION, LOSSLESS, PRESET, WAV, HASH, STILL, FROM, TO, SCALE, FFMPEG_WAIT };
    static const option longopts[] = {
        {"help", no_argument, nullptr, HELP},       {"version", no_argument, nullptr, VERSION},
        {"lossless", no_argument, nullptr, LOSSLESS}, {"preset", required_argument, nullptr, PRESET},
        {"wav", no_argument, nullptr, WAV},         {"hash", no_argument, nullptr, HASH},
        {"still", required_argument, nullptr, STILL}, {"from", required_argument, nullptr, FROM},
        {"to", required_argument, nullptr, TO},     {"scale", required_argument, nullptr, SCALE},
        {"ffmpeg-wait", required_argument, nullptr, FFMPEG_WAIT},
        {nullptr, 0, nullptr, 0},
    };
    capture_options& opt = opt_st.opt;
    int modes = 0;
    // getopt_long prints nothing itself; the default case reports both unknown options and missing
    // values.
    opterr = 0;
    opt_st.argv0 = argv[0];
    for (;;) {
        int c = getopt_long(argc, argv, "h", longopts, nullptr);
        if (c == -1)
            break;
        switch (c) {
        case 'h':
        case HELP:
            cmdline_help(text, opt_st.argv0);
        case VERSION:
            cmdline_version(opt_st.argv0);
        case LOSSLESS:
        case PRESET: {
            // --lossless is the archive preset. preset_named knows only web and archive, so the
            // default preset cannot be named.
            const video_preset* p = c == LOSSLESS ? &PRESET_ARCHIVE : preset_named(optarg);
            if (!p)
                fail_usage("--preset wants web or archive, not '%s'", optarg);
            // Naming the same preset twice passes, as does --lossless with --preset archive, since
            // both give the same pointer; the later spelling is then the one kept for messages.
            if (opt.preset_option && opt.preset != p)
                fail_usage("%s", "choose one preset (--lossless is --preset archive)");
            opt.preset = p;
            // A non-null preset_option marks a preset chosen on the command line; the checks after
            // the loop use it to refuse archive outside video.
            opt.preset_option = c == LOSSLESS ? "--lossless" : p == &PRESET_WEB ? "--preset web" : "--preset archive";
            break;
        }
        case WAV:
            opt.what = mode::wav;
            // Repeats count too: --wav --wav makes 2 and is refused after the loop.
            modes++;
            break;
        case HASH:
            opt.what = mode::hash;
            modes++;
            break;
        case STILL:
            opt.what = mode::still;
            opt.still = parse_position(optarg, "--still");
            modes++;
            break;
        case FROM:
            opt.from = parse_position(optarg, "--from");
            break;
        case TO:
            opt.to = parse_position(optarg, "--to");
            break;
        case SCALE: {
            long n = 0;
            if (!parse_whole(optarg, 1, 4, &n))
                fail_usage("--scale wants a whole number from 1 to 4, not '%s'", optarg);
            opt.scale = static_cast<int>(n);
            break;
        }
        case FFMPEG_WAIT:
            // The parsed seconds go straight into opt.ffmpeg_wait; a failed parse ends the run
            // before the field is used.
            if (!parse_whole(optarg, 1, 3600, &opt.ffmpeg_wait))
                fail_usage("--ffmpeg-wait wants a whole number of seconds from 1 to 3600, not '%s'", optarg);
            break;
        default:
            // argv[optind - 1] is the option word as typed, such as --from when it ends the
            // command line.
            if (optopt >= HELP)
                fail_usage("option %s wants a value", argv[optind - 1]);
            cmdline_unknown(text, opt_st.argv0, argv[optind - 1]);
        }
    }
    // The checks follow the loop so that they hold whatever order the options came in.
    if (modes > 1)
        fail_usage("%s", "choose one of --wav, --hash and --still");
    // The web preset's frame goes to --hash and --still as well; the others are encodings only.
    if (opt.preset == &PRESET_WEB && opt.what == mode::wav)
        fail_usage("%s", "--preset web has no effect on --wav");
    if (opt.preset_option && opt.preset != &PRESET_WEB && opt.what != mode::video)
        fail_usage("%s is for video output only", opt.preset_option);
    if (opt.preset == &PRESET_WEB && opt.scale != 1)
        fail_usage("%s", "--preset web sets its own size: leave out --scale");
    // The frame is set only after the web-and-scale check. Default preset at scale 2 gives 1280 x
    // 960 with no border; web gives 1920 x 1080 with a 1440-wide picture at x 240.
    opt.frame = preset_frame(*opt.preset, opt.scale);
    if (opt.what == mode::still && (opt.from != NO_POSITION || opt.to != NO_POSITION))
        fail_usage("%s", "--still takes its position alone, without --from or --to");
    if (opt.what == mode::wav && opt.scale != 1)
        fail_usage("%s", "--scale has no effect on --wav");
    // Equal positions are refused too, since the range ends before --to and would hold no frame.
    if (opt.from != NO_POSITION && opt.to != NO_POSITION && opt.from >= opt.to)
        fail_usage("%s", "--from must be before --to");

    // Operands left after getopt_long; a name starting with - must come after -- to be counted
    // here.
    const int files = argc - optind;
    if (opt.what == mode::hash) {
        if (files != 0)
            fail_usage("--hash writes no file: unexpected '%s'", argv[optind]);
        // --hash leaves opt.out empty and container unset.
        return;
    }
    if (files != 1)
        fail_usage("%s", files == 0 ? "no output file named" : "more than one output file named");
    opt.out = argv[optind];
    if (opt.what == mode::video) {
        // Only web (.mp4) and archive (.mkv) fix a suffix; the default preset has none, so any of
        // the three below is taken.
        const char* only = opt.preset->extension;
        if (only && !ends_with(opt.out, only)) {
            const std::string what = std::string(opt.preset_option) + " writes " + opt.preset->format +
                                     ": name the output " + only + ", not '" + opt.out + "'";
            fail_usage("%s", what.c_str());
        }
        // Maps the suffix, in any case, to the container name in opt.container: "Clip.MKV" gives
        // matroska.
        if (ends_with(opt.out, ".mp4"))
            opt.container = "mp4";
        else if (ends_with(opt.out, ".mov"))
            opt.container = "mov";
        else if (ends_with(opt.out, ".mkv"))
            opt.container = "matroska";
        else
            fail_usage("video goes to a .mp4, .mov or .mkv file, not '%s'", opt.out.c_str());
    }
}

// Meaningful only after options_parse; before that it returns the initial values.
const capture_options& options()
{
    return opt_st.opt;
}
