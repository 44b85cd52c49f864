// demo-capture: the demo offline, through its own start-up, frame loop, scene step and
// music on a simulated clock, to a PNG still, a WAV soundtrack, digests of the frames and
// the sound, or a video file encoded by ffmpeg from raw frames and sound on two pipes.
// Main thread, plus one thread that feeds ffmpeg the sound.
#include "core/canvas.h"
#include "core/cmdline.h"
#include "core/datadir.h"
#include "core/loader.h"
#include "core/main.h"
#include "core/offline.h"
#include "core/scene.h"
#include "music/cool_vek.h"
#include "tools/gendata/png.h"
#include "tools/wav.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* PROGRAM = "demo-capture";
// Samples in one tick of the 50-a-second frame loop.
constexpr std::int32_t TICK_SAMPLES = OFFLINE_RATE / 50;
// Every position that parses is 0 or more, so -1 cannot be mistaken for one.
constexpr std::int32_t NO_POSITION = -1;

enum class mode { video, wav, hash, still };

// Filled once by parse_options and only read after that.
struct options {
    mode what = mode::video;
    bool lossless = false;
    int scale = 1;
    std::int32_t from = NO_POSITION;
    std::int32_t to = NO_POSITION;
    std::int32_t still = NO_POSITION;
    std::string out;
    // Set only in video mode, from the extension of the output name.
    std::string container;   // ffmpeg's name of the output format
};
options opt;

const program_text text = {
    "usage: NAME [--from POS] [--to POS] [--scale N] OUT.mp4\n"
    "       NAME [--from POS] [--to POS] [--scale N] --lossless OUT.mkv\n"
    "       NAME [--from POS] [--to POS] --wav OUT.wav\n"
    "       NAME [--from POS] [--to POS] [--scale N] --hash\n"
    "       NAME [--scale N] --still POS OUT.png\n",
    "Runs the demo without a display or a sound device, 50 frames a second, and captures\n"
    "what it shows and plays. It finds the demo's data as the demo does (below).\n"
    "\n"
    "  OUT.mp4         H.264 video with AAC sound (.mp4, .mov or .mkv), encoded by ffmpeg\n"
    "  --lossless      FFV1 video with FLAC sound in OUT.mkv, encoded by ffmpeg\n"
    "  --wav           the soundtrack alone: 44100 Hz, 16-bit, mono\n"
    "  --hash          print a SHA-256 digest of the raw frames (grey, one byte a pixel,\n"
    "                  as sent to ffmpeg) and one of the soundtrack (16-bit little-endian)\n"
    "  --still POS     the first frame drawn at or after music position POS, as a PNG\n"
    "  --from POS      start at the first frame drawn at or after POS (default: the start)\n"
    "  --to POS        end before the first frame drawn at or after POS (default: the end)\n"
    "  --scale N       each pixel becomes an N x N block, N from 1 to 4 (default 1: 640 x 480)\n"
    "  -h, --help      this text\n"
    "  --version       the version\n"
    "A music position is order x 100 + row: 700 is order 7, row 0. Rows run 0 to 63, so\n"
    "a position such as 370 is first reached at 400.\n"
    "The output is written under a temporary name beside OUT and renamed when complete.\n"
    "\n"
    "Exit status: 0 when the output is complete; 1 when the data cannot be found or read,\n"
    "a position is never reached, ffmpeg fails or the output cannot be written; 2 for a\n"
    "wrong command line.\n"
    "\n",
    true,
};
// Replaced by argv[0] as soon as parsing begins.
const char* argv0 = PROGRAM;

// Formats one argument into a 512-byte line, truncating a longer one. Callers pass "%s" with
// prepared text so that a '%' in user input is never read as a format.
[[noreturn]] void fail_usage(const char* fmt, const char* arg)
{
    char line[512];
    std::snprintf(line, sizeof line, fmt, arg);
    cmdline_wrong(text, argv0, line);
}

// A music position: order x 100 + row, orders 0 to 127. A row number above 63 names no
// row, but "at or after" it is the next order's first row.
std::int32_t parse_position(const char* text, const char* option)
{
    const std::size_t n = std::strlen(text);
    // At most five digits and nothing else, so strtol never overflows. No sign, space or empty
    // text gets through; those give -1.
    bool digits = n > 0 && n <= 5 && std::strspn(text, "0123456789") == n;
    long v = digits ? std::strtol(text, nullptr, 10) : -1;
    // v / 100 is the order. "12763" gives order 127 and is accepted, while "12800" gives 128 and
    // is refused.
    if (v < 0 || v / 100 > 127) {
        std::string what = std::string(option) + " wants a music position (order x 100 + row), not '" + text + "'";
        fail_usage("%s", what.c_str());
    }
    return static_cast<std::int32_t>(v);
}

// Lower-cases only the string's characters, so tail must be written in lower case: "OUT.MP4"
// matches ".mp4".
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

void parse_options(int argc, char** argv)
{
    // The codes start at 1000 so they cannot clash with the short option 'h'. They also let the
    // default branch tell a known long option from an unknown one.
    enum { HELP = 1000, VERSION, LOSSLESS, WAV, HASH, STILL, FROM, TO, SCALE };
    static const option longopts[] = {
        {"help", no_argument, nullptr, HELP},       {"version", no_argument, nullptr, VERSION},
        {"lossless", no_argument, nullptr, LOSSLESS},
        {"wav", no_argument, nullptr, WAV},         {"hash", no_argument, nullptr, HASH},
        {"still", required_argument, nullptr, STILL}, {"from", required_argument, nullptr, FROM},
        {"to", required_argument, nullptr, TO},     {"scale", required_argument, nullptr, SCALE},
        {nullptr, 0, nullptr, 0},
    };
    int modes = 0;
    // getopt prints nothing itself; every error is reported through the cmdline_* calls.
    opterr = 0;
    argv0 = argv[0];
    for (;;) {
        int c = getopt_long(argc, argv, "h", longopts, nullptr);
        if (c == -1)
            break;
        switch (c) {
        case 'h':
        case HELP:
            cmdline_help(text, argv0);
        case VERSION:
            cmdline_version(argv0);
        case LOSSLESS:
            opt.lossless = true;
            break;
        case WAV:
            opt.what = mode::wav;
            // Each mode option counts, even a repeat, so "--hash --hash" is refused too.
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
        case SCALE:
            // Exactly one character, '1' to '4'.
            if (std::strlen(optarg) != 1 || optarg[0] < '1' || optarg[0] > '4')
                fail_usage("--scale wants a whole number from 1 to 4, not '%s'", optarg);
            opt.scale = optarg[0] - '0';
            break;
        default:
            // getopt_long returns '?' both for an unknown option and for a known long option
            // missing its value. Only the latter leaves optopt at its code of 1000 or more.
            if (optopt >= HELP)
                fail_usage("option %s wants a value", argv[optind - 1]);
            cmdline_unknown(text, argv0, argv[optind - 1]);
        }
    }
    // The combinations are checked after the loop, so the order of the options does not matter.
    if (modes > 1)
        fail_usage("%s", "choose one of --wav, --hash and --still");
    if (opt.lossless && opt.what != mode::video)
        fail_usage("%s", "--lossless is for video output only");
    if (opt.what == mode::still && (opt.from != NO_POSITION || opt.to != NO_POSITION))
        fail_usage("%s", "--still takes its position alone, without --from or --to");
    if (opt.what == mode::wav && opt.scale != 1)
        fail_usage("%s", "--scale has no effect on --wav");
    // An empty or reversed range is refused here, for example "--from 400 --to 400".
    if (opt.from != NO_POSITION && opt.to != NO_POSITION && opt.from >= opt.to)
        fail_usage("%s", "--from must be before --to");

    // getopt_long moves the operands behind the options, so the output name may stand anywhere on
    // the line.
    const int files = argc - optind;
    if (opt.what == mode::hash) {
        if (files != 0)
            fail_usage("--hash writes no file: unexpected '%s'", argv[optind]);
        return;
    }
    if (files != 1)
        fail_usage("%s", files == 0 ? "no output file named" : "more than one output file named");
    opt.out = argv[optind];
    if (opt.what == mode::video) {
        // A lossless capture must go to .mkv. Other video formats are chosen by the extension, and
        // any other name is refused.
        if (opt.lossless && ends_with(opt.out, ".mkv"))
            opt.container = "matroska";
        else if (opt.lossless)
            fail_usage("--lossless writes Matroska: name the output .mkv, not '%s'", opt.out.c_str());
        else if (ends_with(opt.out, ".mp4"))
            opt.container = "mp4";
        else if (ends_with(opt.out, ".mov"))
            opt.container = "mov";
        else if (ends_with(opt.out, ".mkv"))
            opt.container = "matroska";
        else
            fail_usage("video goes to a .mp4, .mov or .mkv file, not '%s'", opt.out.c_str());
    }
}

// The output under a temporary name beside its final one, renamed when complete.

std::string temp_path;

// Creates ".NAME.part-XXXXXX" in OUT's own folder, so the final rename stays within that folder.
// For example, "clips/a.mp4" becomes "clips/.a.mp4.part-" followed by six characters filled in by
// mkstemp.
bool make_temp()
{
    const std::size_t slash = opt.out.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : opt.out.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? opt.out : opt.out.substr(slash + 1);
    struct stat st{};
    // An empty base means OUT ends in '/'. An existing folder is refused, since it could not be
    // replaced by the result.
    if (base.empty() || (stat(opt.out.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        std::fprintf(stderr, "%s: cannot write %s: it is a folder\n", PROGRAM, opt.out.c_str());
        return false;
    }
    std::string pattern = dir + "." + base + ".part-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", PROGRAM, opt.out.c_str(), std::strerror(errno));
        return false;
    }
    // mkstemp makes the file private; the result gets the usual permissions.
    mode_t mask = umask(0);
    // The umask can be read only by setting it, so it is restored at once. With a mask of 022 the
    // file becomes 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    // Only the name is kept. The file is opened again by name: by fopen, the PNG writer, or
    // ffmpeg.
    close(fd);
    temp_path = pattern;
    return true;
}

// In hash mode no temporary exists, and this only clears the name.
void drop_temp()
{
    if (!temp_path.empty())
        unlink(temp_path.c_str());
    temp_path.clear();
}

// The rename replaces an existing OUT. On failure the temporary is removed and the error told.
bool keep_temp()
{
    if (std::rename(temp_path.c_str(), opt.out.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", PROGRAM, opt.out.c_str(), std::strerror(errno));
        drop_temp();
        return false;
    }
    temp_path.clear();
    return true;
}

// Raw frames: the grey of each surface pixel (all its colour bytes are equal), one byte
// a pixel, each pixel an N x N block.

std::vector<std::uint8_t> frame_bytes;

// Takes the low byte of each 32-bit surface pixel. With scale 3, pixel x fills bytes 3x..3x+2 of
// the first output row. That row is then copied to the two rows below it, and row advances past
// all three.
void grey_frame(const std::uint32_t* px)
{
    const int scale = opt.scale;
    const std::size_t w = static_cast<std::size_t>(SCREEN_W) * scale;
    frame_bytes.resize(w * SCREEN_H * scale);
    std::uint8_t* row = frame_bytes.data();
    for (int y = 0; y < SCREEN_H; y++, px += SCREEN_W) {
        if (scale == 1) {
            for (int x = 0; x < SCREEN_W; x++)
                row[x] = static_cast<std::uint8_t>(px[x]);
        } else {
            std::uint8_t* o = row;
            for (int x = 0; x < SCREEN_W; x++, o += scale)
                std::memset(o, static_cast<std::uint8_t>(px[x]), static_cast<std::size_t>(scale));
        }
        for (int r = 1; r < scale; r++)
            std::memcpy(row + r * w, row, w);
        row += w * scale;
    }
}

// Keeps writing until all n bytes are out. An interrupted write is retried unless a stop was
// requested, so Ctrl-C ends a blocked write instead of looping. A result of 0 counts as a failure
// so the loop cannot spin.
bool write_all(int fd, const std::uint8_t* p, std::size_t n)
{
    while (n > 0) {
        ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR && !fl_stop_requested)
            continue;
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// Digests.

EVP_MD_CTX* frames_digest;
// Created only in hash mode and finished exactly once, by digest_hex.
EVP_MD_CTX* audio_digest;

EVP_MD_CTX* digest_start()
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    return ctx;
}

// Finishes the digest and frees ctx, so a context can be finished only once. Each byte becomes two
// lower-case hex digits, 64 in all for SHA-256.
std::string digest_hex(EVP_MD_CTX* ctx)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx, md, &n);
    EVP_MD_CTX_free(ctx);
    std::string hex;
    for (unsigned int i = 0; i < n; i++) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", md[i]);
        hex += b;
    }
    return hex;
}

// The WAV file: a 44-byte header, then the samples little-endian.

std::FILE* wav;

// Called twice: before any sound, with 0 as a placeholder that leaves the file position just past
// the header, and after the run, with the real count. It seeks to the start each time.
void write_wav_header(std::uint32_t samples)
{
    std::uint8_t h[WAV_HEADER_BYTES];
    wav_header(h, samples, OFFLINE_RATE);
    std::fseek(wav, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, wav);
}

// ffmpeg, fed raw grey frames on its standard input and the sound on descriptor 3, each
// pipe by a thread of its own. ffmpeg reads a frame, then waits for sound before it reads
// on, while a frame's sound is made only after the frame: so frames queue up to a bound
// and the sound queues without one, and neither pipe can hold up the other.

struct pipe_feed {
    int fd = -1;
    // Audio is started with 0, so it never makes its producer wait.
    std::size_t limit = 0;                       // bytes queued before the producer waits; 0: none
    std::thread thread;
    std::mutex mutex;
    std::condition_variable cv;                  // data queued, or room made
    std::deque<std::vector<std::uint8_t>> queue;
    std::vector<std::vector<std::uint8_t>> spare;   // written chunks, for reuse
    // Counts the bytes still queued plus those of the chunk being written, since feed_run
    // subtracts a chunk only once it is written.
    std::size_t queued = 0;
    bool closing = false;
    // Atomic because emit_frame reads the audio feed's flag without taking its lock.
    std::atomic<bool> broken{false};
};

// At most 48 MiB of frames wait for ffmpeg before the frame loop is held back.
constexpr std::size_t VIDEO_QUEUE_BYTES = 48u << 20;

std::string ffmpeg_path;
pid_t ffmpeg_pid = -1;
pipe_feed video_feed;
pipe_feed audio_feed;

// Searches PATH as a shell does, with an empty entry meaning the current folder: "a:" tries
// "a/ffmpeg" and then "./ffmpeg". An unset or empty PATH falls back to "/usr/bin:/bin".
bool find_ffmpeg()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    // "<=" lets the empty entry after a trailing colon be tried.
    while (at <= dirs.size()) {
        std::size_t colon = dirs.find(':', at);
        if (colon == std::string::npos)
            colon = dirs.size();
        std::string dir = dirs.substr(at, colon - at);
        std::string candidate = (dir.empty() ? "." : dir) + "/ffmpeg";
        if (access(candidate.c_str(), X_OK) == 0) {
            ffmpeg_path = candidate;
            return true;
        }
        at = colon + 1;
    }
    std::fprintf(stderr,
                 "%s: ffmpeg is not installed (no ffmpeg on PATH; Debian's package is ffmpeg).\n"
                 "--wav, --still and --hash work without it.\n",
                 PROGRAM);
    return false;
}

// Under the lock it hands back the written chunk, keeping its capacity in spare, subtracts its
// size and wakes a waiting producer. It then waits for data or closing. It leaves only once the
// queue is empty and closing is set, so everything queued before feed_finish gets written. Closing
// the descriptor lets ffmpeg see the end of that input.
void feed_run(pipe_feed* f)
{
    std::vector<std::uint8_t> chunk;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(f->mutex);
            if (!chunk.empty()) {
                f->queued -= chunk.size();
                chunk.clear();
                f->spare.push_back(std::move(chunk));
                f->cv.notify_all();
            }
            f->cv.wait(lock, [f] { return !f->queue.empty() || f->closing; });
            if (f->queue.empty())
                break;
            chunk = std::move(f->queue.front());
            f->queue.pop_front();
        }
        // On a failed write the queue is dropped and the producer woken, so feed_push returns
        // false instead of waiting on room that will never come.
        if (!write_all(f->fd, chunk.data(), chunk.size())) {
            f->broken = true;
            std::lock_guard<std::mutex> lock(f->mutex);
            f->queue.clear();
            f->queued = 0;
            f->cv.notify_all();
            break;
        }
    }
    close(f->fd);
    f->fd = -1;
}

void feed_start(pipe_feed& f, int fd, std::size_t limit)
{
    f.fd = fd;
    f.limit = limit;
    f.closing = false;
    f.broken = false;
    f.thread = std::thread(feed_run, &f);
}

// Queues a copy of n bytes; false when the pipe is broken or a stop signal came while
// the queue was full.
bool feed_push(pipe_feed& f, const std::uint8_t* p, std::size_t n)
{
    // Waits at most 100 ms at a time, so a stop signal is noticed even while the writer is stuck
    // on a full pipe.
    std::unique_lock<std::mutex> lock(f.mutex);
    while (f.limit != 0 && f.queued >= f.limit && !f.broken) {
        if (fl_stop_requested)
            return false;
        f.cv.wait_for(lock, std::chrono::milliseconds(100));
    }
    if (f.broken)
        return false;
    std::vector<std::uint8_t> chunk;
    if (!f.spare.empty()) {
        chunk = std::move(f.spare.back());
        f.spare.pop_back();
    }
    // assign reuses the spare buffer's capacity when one was available.
    chunk.assign(p, p + n);
    f.queue.push_back(std::move(chunk));
    f.queued += n;
    f.cv.notify_all();
    return true;
}

// Lets the thread write what is queued (or drops it), closes the pipe and joins.
void feed_finish(pipe_feed& f, bool drop)
{
    // Not joinable means the feed was never started, for example when no frame reached ffmpeg.
    if (!f.thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        f.closing = true;
        // Dropping leaves only the chunk being written, so the thread ends soon after.
        if (drop) {
            f.queue.clear();
            f.queued = 0;
        }
    }
    f.cv.notify_all();
    f.thread.join();
}

std::vector<std::string> ffmpeg_args()
{
    // scale 2 doubles both dimensions of the picture ffmpeg is told to expect.
    const std::string size = std::to_string(SCREEN_W * opt.scale) + "x" + std::to_string(SCREEN_H * opt.scale);
    std::vector<std::string> a = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
        "-f", "rawvideo", "-pixel_format", "gray", "-video_size", size, "-framerate", "50", "-i", "pipe:0",
        "-probesize", "32", "-analyzeduration", "0",
        "-f", "s16le", "-ar", std::to_string(OFFLINE_RATE), "-ac", "1", "-i", "pipe:3",
        "-map", "0:v:0", "-map", "1:a:0"};
    if (opt.lossless)
        a.insert(a.end(), {"-c:v", "ffv1", "-level", "3", "-c:a", "flac"});
    else
        a.insert(a.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p",
                           "-c:a", "aac", "-b:a", "192k"});
    if (opt.container == "mp4" || opt.container == "mov")
        a.insert(a.end(), {"-movflags", "+faststart"});
    // The format is named explicitly, because the temporary name's extension tells ffmpeg nothing.
    a.insert(a.end(), {"-f", opt.container, temp_path});
    return a;
}

bool start_ffmpeg()
{
    std::vector<std::string> args = ffmpeg_args();
    std::vector<char*> argv;
    for (std::string& s : args)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    int v[2];
    int a[2];
    // Close-on-exec keeps the write ends out of ffmpeg, so ffmpeg sees end of input when they are
    // closed here. dup2's copies lack the flag, so only 0 and 3 reach ffmpeg.
    if (pipe2(v, O_CLOEXEC) != 0 || pipe2(a, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "%s: cannot make pipes for ffmpeg: %s\n", PROGRAM, std::strerror(errno));
        return false;
    }
    ffmpeg_pid = fork();
    if (ffmpeg_pid == 0) {
        // Out of the way of 0 and 3 first, so that both dup2 calls make fresh descriptors.
        int vr = fcntl(v[0], F_DUPFD_CLOEXEC, 10);
        int ar = fcntl(a[0], F_DUPFD_CLOEXEC, 10);
        if (vr < 0 || ar < 0 || dup2(vr, 0) < 0 || dup2(ar, 3) < 0)
            _exit(126);
        execv(ffmpeg_path.c_str(), argv.data());
        _exit(127);
    }
    // The parent keeps only the write ends, whether or not the fork worked.
    close(v[0]);
    close(a[0]);
    if (ffmpeg_pid < 0) {
        std::fprintf(stderr, "%s: cannot start ffmpeg: %s\n", PROGRAM, std::strerror(errno));
        close(v[1]);
        close(a[1]);
        return false;
    }
    feed_start(video_feed, v[1], VIDEO_QUEUE_BYTES);
    feed_start(audio_feed, a[1], 0);
    return true;
}

// Closes both pipes and waits for ffmpeg; true when it wrote its file. abandon kills it
// instead of letting it finish.
bool finish_ffmpeg(bool abandon)
{
    if (ffmpeg_pid < 0)
        return false;
    // Killing ffmpeg first makes any write blocked on its pipes fail (SIGPIPE is ignored), so the
    // joins below cannot hang.
    if (abandon)
        kill(ffmpeg_pid, SIGKILL);
    feed_finish(video_feed, abandon);
    feed_finish(audio_feed, abandon);
    int st = 0;
    // Retried until ffmpeg has really been reaped, since a signal may interrupt the wait.
    while (waitpid(ffmpeg_pid, &st, 0) < 0 && errno == EINTR) {
    }
    ffmpeg_pid = -1;
    if (abandon)
        return false;
    if (WIFEXITED(st) && WEXITSTATUS(st) == 0)
        return true;
    if (WIFEXITED(st) && WEXITSTATUS(st) == 127)
        std::fprintf(stderr, "%s: cannot run %s\n", PROGRAM, ffmpeg_path.c_str());
    else
        std::fprintf(stderr, "%s: ffmpeg failed (%s %d)\n", PROGRAM, WIFEXITED(st) ? "exit status" : "signal",
                     WIFEXITED(st) ? WEXITSTATUS(st) : WTERMSIG(st));
    return false;
}

// The progress bar on a terminal: frames done of the estimated total, the music position,
// elapsed and remaining time.

bool progress_on;
std::int64_t progress_total;
std::chrono::steady_clock::time_point run_start;
std::chrono::steady_clock::time_point range_start;
std::chrono::steady_clock::time_point last_shown;

std::string clock_text(double seconds)
{
    // Rounds to whole seconds as m:ss: 125.6 gives "2:06".
    auto s = static_cast<long>(seconds + 0.5);
    char b[32];
    std::snprintf(b, sizeof b, "%ld:%02ld", s / 60, s % 60);
    return b;
}

// The song's course, played by the replay routine alone (no mixing) in a child process so
// that nothing of this process's music or rand's sequence is touched: the tick at which it
// first stands at or after each of two positions (-1: never) and the highest position it
// reaches in half an hour, long after any song has come round.
struct song_course {
    bool known = false;
    std::int64_t ticks[2] = {-1, -1};
    std::int32_t highest = -1;
};

song_course follow_song(std::int32_t first, std::int32_t second)
{
    song_course c;
    int p[2];
    if (pipe(p) != 0)
        return c;
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        std::uint8_t* module = nullptr;
        std::size_t size = 0;
        const std::string dir = data_locate();
        if (!dir.empty() && loadfile((dir + "tehas2.mod").c_str(), &module, 0, &size) == 0) {
            if (vek_play_pulled(module, size, size + LOAD_SPARE, OFFLINE_RATE, 50)) {
                c.known = true;
                // 50 * 60 * 30 = 90000 ticks, half an hour at 50 ticks a second.
                for (std::int64_t t = 0; t < 50 * 60 * 30; t++) {
                    vek_tick();
                    const std::int32_t pos = vek_position();
                    if (c.ticks[0] < 0 && pos >= first)
                        c.ticks[0] = t;
                    if (c.ticks[1] < 0 && pos >= second)
                        c.ticks[1] = t;
                    c.highest = std::max(c.highest, pos);
                }
            }
        }
        // The struct travels as raw bytes between two copies of the same program, so both read the
        // same layout.
        write_all(p[1], reinterpret_cast<const std::uint8_t*>(&c), sizeof c);
        _exit(0);
    }
    close(p[1]);
    if (pid > 0) {
        song_course got;
        // A short read, or a failed fork, leaves known false.
        if (read(p[0], &got, sizeof got) == static_cast<ssize_t>(sizeof got))
            c = got;
        waitpid(pid, nullptr, 0);
    }
    close(p[0]);
    return c;
}

// Positions the song never reaches are refused before anything is run or written.
bool positions_reached(const song_course& c)
{
    if (!c.known)
        return true;   // the data cannot be read: the demo's start-up says so
    // An unset position is -1, and highest is never below -1, so unset options always pass.
    for (std::int32_t pos : {opt.from, opt.to, opt.still}) {
        if (pos > c.highest) {
            std::fprintf(stderr, "%s: position %d is never reached: the song goes up to position %d\n", PROGRAM, pos,
                         c.highest);
            return false;
        }
    }
    return true;
}

void progress_begin(const song_course& c)
{
    // Progress is drawn only when stderr is a terminal.
    progress_on = isatty(2) == 1;
    run_start = range_start = std::chrono::steady_clock::now();
    if (!progress_on)
        return;
    const std::int64_t* ticks = c.ticks;
    // Counted as one frame a tick from the first position through the last. Reached at ticks 100
    // and 4099, that gives 4000. When the ticks are unknown the total is 0, and the bar then uses
    // the frames done as its total.
    progress_total = ticks[0] >= 0 && ticks[1] >= ticks[0] ? ticks[1] - ticks[0] + 1 : 0;
    // Without --from the range starts at the first frame, at tick 0.
    if (opt.from == NO_POSITION && ticks[1] >= 0)
        progress_total = ticks[1] + 1;
}

void progress_show(std::int64_t done, std::int32_t position, bool in_range, bool last)
{
    if (!progress_on)
        return;
    const auto now = std::chrono::steady_clock::now();
    // At most about ten updates a second, but the last is always drawn.
    if (!last && now - last_shown < std::chrono::milliseconds(100))
        return;
    last_shown = now;
    const double elapsed = std::chrono::duration<double>(now - run_start).count();
    char line[160];
    if (!in_range || opt.what == mode::still) {
        const std::int32_t target = opt.what == mode::still ? opt.still : opt.from;
        std::snprintf(line, sizeof line, "finding position %d: at %d  elapsed %s", target, position,
                      clock_text(elapsed).c_str());
    } else {
        const std::int64_t total = std::max(progress_total, done);
        const double ranged = std::chrono::duration<double>(now - range_start).count();
        // The time left is extrapolated from the rate within the range: 1000 of 4000 frames done
        // in 20 s leaves 60 s.
        const double left = done > 0 ? ranged * static_cast<double>(total - done) / static_cast<double>(done) : 0;
        constexpr int BAR = 24;
        char bar[BAR + 1];
        // 1000 of 4000 fills 6 of the 24 cells.
        const std::int64_t filled = total > 0 ? done * BAR / total : 0;
        for (int i = 0; i < BAR; i++)
            bar[i] = i < filled ? '#' : '.';
        bar[BAR] = 0;
        std::snprintf(line, sizeof line, "[%s] %lld/%lld frames  position %d  elapsed %s  left %s", bar,
                      static_cast<long long>(done), static_cast<long long>(total), position,
                      clock_text(elapsed).c_str(), clock_text(left).c_str());
    }
    // '\r' returns to the line start, and padding to 78 columns covers a longer earlier line.
    std::fprintf(stderr, "\r%-78s%s", line, last ? "\n" : "");
    std::fflush(stderr);
}

// The capture itself: which presentations and samples belong to the range, and where
// they go.

enum class phase { before, in, after };
// before: until the first frame at or after the start. in: while frames are captured. after: once
// --to is met or the still is taken.
phase range_phase = phase::before;
std::int64_t range_begin_sample;
std::int64_t range_end_sample;
std::int64_t frames_done;
std::int64_t samples_done;
std::int32_t last_drawn_position = NO_POSITION;
std::int32_t last_range_position = NO_POSITION;
// Set when the first frame reached is already at or past --to.
bool empty_range;
bool broken;      // an output could not be written

bool starts_range(const offline_frame& f)
{
    const std::int32_t from = opt.what == mode::still ? opt.still : opt.from;
    // Only a drawn frame can start a range that has a position. With --from 370, the first drawn
    // frame at 400 starts it.
    return from == NO_POSITION || (f.drawn && f.position >= from);
}

// In video mode ffmpeg starts only with the first frame in range. It returns false as soon as the
// sound pipe has broken as well.
bool emit_frame(const offline_frame& f)
{
    switch (opt.what) {
    case mode::wav:
        return true;
    case mode::hash:
        grey_frame(f.pixels);
        EVP_DigestUpdate(frames_digest, frame_bytes.data(), frame_bytes.size());
        return true;
    case mode::still:
        grey_frame(f.pixels);
        return write_grey_png(temp_path, SCREEN_W * opt.scale, SCREEN_H * opt.scale, frame_bytes);
    case mode::video:
        if (ffmpeg_pid < 0 && !start_ffmpeg())
            return false;
        grey_frame(f.pixels);
        return feed_push(video_feed, frame_bytes.data(), frame_bytes.size()) && !audio_feed.broken;
    }
    return false;
}

// Returns false when the range is over or an output has failed, and true to go on.
bool on_frame(const offline_frame& f)
{
    if (f.drawn)
        last_drawn_position = f.position;
    if (range_phase == phase::before) {
        if (!starts_range(f)) {
            progress_show(0, f.position, false, false);
            return true;
        }
        range_phase = phase::in;
        // The end starts equal to the begin, so no sound passes until a frame is emitted. Each
        // emitted frame then extends the end to its own sample_end.
        range_begin_sample = range_end_sample = f.sample_begin;
        range_start = std::chrono::steady_clock::now();
        if (opt.to != NO_POSITION && f.position >= opt.to) {
            empty_range = true;
            range_phase = phase::after;
            return false;
        }
    } else if (range_phase == phase::in && opt.to != NO_POSITION && f.drawn && f.position >= opt.to) {
        range_phase = phase::after;
        return false;
    }
    if (!emit_frame(f)) {
        broken = true;
        return false;
    }
    range_end_sample = f.sample_end;
    last_range_position = f.position;
    frames_done++;
    progress_show(frames_done, f.position, true, false);
    // A still takes exactly one frame.
    if (opt.what == mode::still) {
        range_phase = phase::after;
        return false;
    }
    return true;
}

void on_audio(const std::int16_t* s, std::int32_t n, std::int64_t first)
{
    // Sound before the range, for a still, or after a failed output is ignored.
    if (range_phase == phase::before || opt.what == mode::still || broken)
        return;
    // Clips the block [first, first + n) to the range. With first 1000, n 882 and the range
    // starting at 1500, the samples s[500..881] pass, if the range ends later.
    const std::int64_t lo = std::max(first, range_begin_sample);
    const std::int64_t hi = std::min(first + n, range_end_sample);
    if (lo >= hi)
        return;
    // Static, so its capacity is reused from call to call.
    static std::vector<std::uint8_t> le;
    le.resize(static_cast<std::size_t>(2 * (hi - lo)));
    for (std::int64_t i = lo; i < hi; i++) {
        // Split by hand into little-endian bytes, whatever the host's byte order.
        const auto v = static_cast<std::uint16_t>(s[i - first]);
        le[2 * (i - lo)] = static_cast<std::uint8_t>(v);
        le[2 * (i - lo) + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    samples_done += hi - lo;
    switch (opt.what) {
    case mode::hash:
        EVP_DigestUpdate(audio_digest, le.data(), le.size());
        break;
    case mode::wav:
        if (std::fwrite(le.data(), 1, le.size(), wav) != le.size())
            broken = true;
        break;
    case mode::video:
        if (!feed_push(audio_feed, le.data(), le.size()))
            broken = true;
        break;
    case mode::still:
        break;
    }
}

// Says why the capture has nothing to show for itself, if so.
bool range_complete()
{
    // Still before the range means the start position was never reached. Still in it with --to set
    // means --to was never reached. Without --to, ending inside the range is the normal end of the
    // show.
    if (range_phase == phase::before) {
        const std::int32_t target = opt.what == mode::still ? opt.still : opt.from;
        std::fprintf(stderr, "%s: position %d is never reached: the show ends at position %d\n", PROGRAM, target,
                     last_drawn_position);
        return false;
    }
    if (empty_range) {
        std::fprintf(stderr, "%s: no frame is drawn from position %d to before %d\n", PROGRAM, opt.from, opt.to);
        return false;
    }
    if (opt.to != NO_POSITION && range_phase == phase::in) {
        std::fprintf(stderr, "%s: position %d is never reached: the show ends at position %d\n", PROGRAM, opt.to,
                     last_drawn_position);
        return false;
    }
    return true;
}

int capture()
{
    // The range is the still's position, or --from (0 when unset) through --to or
    // SCENE_END_POSITION.
    const std::int32_t first = opt.what == mode::still ? opt.still : std::max(opt.from, 0);
    const std::int32_t last = opt.what == mode::still ? opt.still
                              : opt.to != NO_POSITION ? opt.to
                                                      : SCENE_END_POSITION;
    // Run first, so that positions that are never reached are refused before a file or ffmpeg
    // exists.
    const song_course course = follow_song(first, last);
    if (!positions_reached(course))
        return 1;
    if (opt.what == mode::video && !find_ffmpeg())
        return 1;
    if (opt.what != mode::hash && !make_temp())
        return 1;
    if (opt.what == mode::wav) {
        wav = std::fopen(temp_path.c_str(), "wb");
        if (!wav) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", PROGRAM, opt.out.c_str(), std::strerror(errno));
            drop_temp();
            return 1;
        }
        // Reserves the 44 header bytes; the samples follow them.
        write_wav_header(0);
    }
    if (opt.what == mode::hash) {
        frames_digest = digest_start();
        audio_digest = digest_start();
    }

    progress_begin(course);
    const int status = offline_run({on_frame, on_audio, nullptr}, PROGRAM);
    if (range_phase != phase::before) {
        if (!fl_stop_requested && !broken)
            progress_total = frames_done;
        progress_show(frames_done, last_range_position, true, true);
    }
    else if (progress_on)
        std::fputc('\n', stderr);

    // ok: the show ran and the range is whole; an output that failed (broken) is told
    // once ffmpeg, if any, has had its say.
    bool ok = false;
    if (status != 0)
        std::fprintf(stderr, "%s: the demo could not start\n", PROGRAM);
    else if (fl_stop_requested)
        std::fprintf(stderr, "%s: interrupted; nothing written\n", PROGRAM);
    else
        ok = broken || range_complete();

    switch (opt.what) {
    case mode::hash:
        if (ok) {
            std::printf("%s  frames %lld %dx%d grey8\n", digest_hex(frames_digest).c_str(),
                        static_cast<long long>(frames_done), SCREEN_W * opt.scale, SCREEN_H * opt.scale);
            std::printf("%s  audio %lld samples %dHz s16le mono\n", digest_hex(audio_digest).c_str(),
                        static_cast<long long>(samples_done), OFFLINE_RATE);
        }
        return ok ? 0 : 1;
    case mode::wav:
        // The header gets the real count even when the file will be dropped.
        write_wav_header(static_cast<std::uint32_t>(samples_done));
        // A failed fclose counts as a failed write.
        broken = std::fclose(wav) != 0 || broken;
        break;
    case mode::video:
        // Unless the capture itself gave up, ffmpeg finishes, and says why if it fails.
        if (!finish_ffmpeg(!ok)) {
            ok = false;
            broken = false;
        }
        break;
    case mode::still:
        break;
    }
    // An output failed and nothing else has reported it.
    if (ok && broken) {
        std::fprintf(stderr, "%s: cannot write %s\n", PROGRAM, opt.out.c_str());
        ok = false;
    }
    if (!ok) {
        drop_temp();
        return 1;
    }
    // The temporary becomes OUT only at the very end; a failed rename still exits 1.
    return keep_temp() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    parse_options(argc, argv);
    // Ctrl-C and kill end the frame loop as Escape does; the capture then removes its
    // unfinished file. A pipe to an ffmpeg that has died fails a write instead of
    // killing the capture.
    install_stop_handlers();
    std::signal(SIGPIPE, SIG_IGN);
    return capture();
}
