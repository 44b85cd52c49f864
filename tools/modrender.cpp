// modrender: renders a module to a 44100 Hz 16-bit mono WAV file, or prints its
// timeline, through the demo's own loader, replay routine, audio callback and mixer,
// without an audio device. It links the music and sound layers and base only: nothing of
// SDL, the effects or the demo core. Single-threaded.
#include "base/cmdline.h"
#include "base/stdfd.h"
#include "base/loadfile.h"
#include "base/stop.h"
#include "music/cool_vek.h"
#include "music/pt.h"
#include "sound/sd_mix.h"
#include "tools/numbers.h"
#include "tools/output.h"
#include "tools/wav.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// The mixer's 16-bit rate, one tick of the music clock a callback.
constexpr std::int32_t RATE = MIX_RATE_16BIT;
constexpr std::int32_t TICK_SAMPLES = vek_tick_samples(RATE);
constexpr long DEFAULT_SECONDS = 1200;     // a frozen (speed 0) song still ends
constexpr long MAX_SECONDS = 86400;        // a day: more samples than a WAV header can count
constexpr std::uint32_t CHUNK_TICKS = 128;   // ticks a write: 225792 bytes

const program_text text = {
    "usage: NAME [--seconds N] [--] MODULE OUT.wav\n"
    "       NAME [--seconds N] --timeline [--] MODULE\n",
    "Renders MODULE, a 31-sample MOD file, to OUT.wav (44100 Hz, 16-bit, mono) through the\n"
    "demo's own player until the song comes round (moves to an order position at or before\n"
    "the one it leaves) or N seconds have passed (default 1200), whichever comes first.\n"
    "\n"
    "  --seconds N   stop after N whole seconds at the latest (0 to 86400)\n"
    "  --timeline    print \"order row\" at every row start instead of rendering\n"
    "  -h, --help    this text\n"
    "  --version     the version\n"
    "\n"
    "OUT.wav is written under a temporary name beside it and renamed over it when complete,\n"
    "with the mode it had; a device or a FIFO is written into, and - is standard output\n"
    "(the header of a stream gives the largest length). A name that starts with - follows --.\n"
    "\n"
    "Exit status: 0 when rendered; 1 when the module cannot be read or played or the output\n"
    "cannot be written (nothing is left under its name); 2 for a wrong command line; 128 +\n"
    "the signal's number after Ctrl-C (SIGINT), kill (SIGTERM) or a hang-up (SIGHUP), with\n"
    "nothing written.\n",
    nullptr,
};

bool write_header(output& out, std::uint32_t samples)
{
    std::uint8_t h[WAV_HEADER_BYTES];
    wav_header(h, samples, RATE);
    return out.size == 0 ? output_write(out, h, sizeof h) : output_write_at(out, 0, h, sizeof h);
}

// The song has come round when the latest tick's row start entered an order position at
// or before the one it left: a jump back, the restart, or a one-position song starting
// over. The row start is the one the replay routine recorded, before any jump or break
// in the new row rewrote the position it reports.
bool came_round(std::uint32_t& seen, std::int32_t& last_pos)
{
    const pt_rowstart_record& r = pt_lastrowstart;
    if (r.count == seen)
        return false;
    seen = r.count;
    bool entered = r.wrapped || r.pos != last_pos;
    bool back = entered && r.pos <= last_pos;
    last_pos = r.pos;
    return back;
}

// Ticks until the song comes round or the time runs out, printing each row start.
int timeline(std::uint32_t max_ticks)
{
    std::int32_t last_pos = -1;
    std::uint32_t seen = 0;
    for (std::uint32_t t = 0; t < max_ticks; t++) {
        if (stop_requested)
            return 128 + stop_requested;
        vek_tick();
        std::uint32_t before = seen;
        if (came_round(seen, last_pos))
            break;
        if (seen != before)
            std::printf("%d %d\n", pt_lastrowstart.pos, pt_lastrowstart.row);
    }
    return 0;
}

// Renders one tick a callback: the callback mixes the tick begun at the end of the
// previous one, then begins the next; the song coming round is seen as that tick
// begins, and its samples are not written. An empty first callback begins the first
// tick, so that every callback runs exactly one. The ticks are mixed one after another,
// in the WAV's little-endian order, into a chunk that is written whole.
int render(const char* module_path, const char* out_path, std::uint32_t max_samples)
{
    // The module is already in memory, but a rendering over it would lose it.
    struct stat in{}, at{};
    if (stat(module_path, &in) == 0 && stat(out_path, &at) == 0 && in.st_dev == at.st_dev && in.st_ino == at.st_ino &&
        S_ISREG(at.st_mode)) {
        std::fprintf(stderr, "%s: cannot write %s: it is the module being rendered\n", cmdline_program(), out_path);
        return 1;
    }
    output out;
    if (!output_open(out, cmdline_program(), out_path, true))
        return 1;
    write_header(out, out.seekable ? 0 : WAV_STREAM_SAMPLES);
    std::vector<std::uint8_t> chunk(2 * TICK_SAMPLES * CHUNK_TICKS);
    std::uint32_t written = 0;
    std::int32_t last_pos = -1;
    std::uint32_t seen = 0;
    bool ok = out.error == 0;
    bool round = false;
    mix_newhand(nullptr, chunk.data(), 0);
    came_round(seen, last_pos);
    while (ok && !round && written < max_samples && !stop_requested) {
        std::size_t fill = 0;
        while (fill < chunk.size() && !round && written < max_samples) {
            std::uint8_t* tick = chunk.data() + fill;
            mix_newhand(nullptr, tick, 2 * TICK_SAMPLES);
            std::uint32_t n = std::min<std::uint32_t>(TICK_SAMPLES, max_samples - written);
            fill += 2 * n;
            written += n;
            round = came_round(seen, last_pos);
        }
        ok = output_write(out, chunk.data(), fill);
    }
    if (stop_requested) {
        output_discard(out);
        std::fprintf(stderr, "%s: interrupted; nothing written\n", cmdline_program());
        return 128 + stop_requested;
    }
    if (out.seekable)
        write_header(out, written);
    return output_commit(out, cmdline_program()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    stdfd_keep_taken();
    cmdline_set_program(argv[0]);
    tools_check_stdout_at_exit(cmdline_program());
    stop_install_handlers(true);
    output_watch_stop_flag(&stop_requested);
    long seconds = DEFAULT_SECONDS;
    bool want_timeline = false;
    std::vector<const char*> files;
    bool options_end = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (options_end) {
            files.push_back(argv[i]);
        } else if (a == "--") {
            options_end = true;   // a file name that starts with '-' follows
        } else if (a == "--help" || a == "-h") {
            cmdline_help(text, argv[0]);
        } else if (a == "--version") {
            cmdline_version(argv[0]);
        } else if (a == "--timeline") {
            want_timeline = true;
        } else if (a == "--seconds" && i + 1 < argc) {
            if (!parse_whole(argv[++i], 0, MAX_SECONDS, &seconds))
                cmdline_wrong(text, argv[0],
                              "--seconds wants a whole number of seconds from 0 to 86400, not '" + std::string(argv[i]) +
                                  "'");
        } else if (a == "--seconds") {
            cmdline_wrong(text, argv[0], "option --seconds wants a value");
        } else if (a.size() > 1 && a[0] == '-') {
            cmdline_unknown(text, argv[0], argv[i]);
        } else {
            files.push_back(argv[i]);
        }
    }
    const std::size_t wanted = want_timeline ? 1 : 2;
    if (files.size() != wanted)
        cmdline_wrong(text, argv[0], files.size() < wanted ? "too few files named" : "too many files named");

    // Read as the demo reads its data: the whole file plus spare zero bytes, and no more
    // than the format can describe.
    std::uint8_t* module = nullptr;
    std::size_t size = 0;
    const char* why = "";
    if (!load_whole(files[0], &module, 0, PT_MODULE_MAX_BYTES, &size, &why)) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", cmdline_program(), files[0], why);
        return 1;
    }

    vek_mix_slice = sd_mix_mono_le;
    if (!vek_play_pulled(module, size, size + LOAD_SPARE, RATE, VEK_TICKS_PER_SECOND)) {
        std::fprintf(stderr, "%s: %s: %s\n", cmdline_program(), files[0], pt_errorstr);
        std::free(module);
        return 1;
    }
    int status = want_timeline ? timeline(static_cast<std::uint32_t>(seconds * VEK_TICKS_PER_SECOND))
                               : render(files[0], files[1], static_cast<std::uint32_t>(seconds * RATE));
    std::free(module);
    return status;
}
