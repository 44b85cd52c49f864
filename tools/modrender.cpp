// modrender: renders a module to a 44100 Hz 16-bit mono WAV file, or prints its
// timeline, through the demo's own loader, replay routine, audio callback and mixer,
// without an audio device. Single-threaded.
#include "core/cmdline.h"
#include "core/loader.h"
#include "music/cool_vek.h"
#include "music/pt.h"
#include "sound/sd.h"
#include "sound/sd_mix.h"
#include "tools/wav.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::int32_t RATE = 44100;
constexpr std::int32_t TICKS_PER_SECOND = 50;
constexpr std::int32_t TICK_SAMPLES = RATE / TICKS_PER_SECOND;
constexpr double DEFAULT_SECONDS = 1200;   // a frozen (speed 0) song still ends
constexpr std::uint32_t CHUNK_TICKS = 128;   // ticks a write: 225792 bytes

const program_text text = {
    "usage: NAME [--seconds N] MODULE OUT.wav\n"
    "       NAME [--seconds N] --timeline MODULE\n",
    "Renders MODULE, a 31-sample MOD file, to OUT.wav (44100 Hz, 16-bit, mono) through the\n"
    "demo's own player until the song comes round (moves to an order position at or before\n"
    "the one it leaves) or N seconds have passed (default 1200), whichever comes first.\n"
    "\n"
    "  --seconds N   stop after N seconds at the latest\n"
    "  --timeline    print \"order row\" at every row start instead of rendering\n"
    "  -h, --help    this text\n"
    "  --version     the version\n"
    "\n"
    "Exit status: 0 when rendered; 1 when the module cannot be read or played or the output\n"
    "cannot be written; 2 for a wrong command line.\n",
    false,
};

bool write_header(std::FILE* f, std::uint32_t samples)
{
    std::uint8_t h[WAV_HEADER_BYTES];
    wav_header(h, samples, RATE);
    return std::fwrite(h, 1, sizeof h, f) == sizeof h;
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
        vek_tick();
        std::uint32_t before = seen;
        if (came_round(seen, last_pos))
            break;
        if (seen != before)
            std::printf("%d %d\n", pt_lastrowstart.pos, pt_lastrowstart.row);
    }
    return 0;
}

// Converts n big-endian samples, as the mixer writes them, to the WAV's little-endian
// order in place: the bytes of each 16-bit pair swap, four pairs a 64-bit word.
void to_little_endian(std::uint8_t* p, std::uint32_t n)
{
    constexpr std::uint64_t LOW = 0x00FF00FF00FF00FFu;
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint64_t w;
        std::memcpy(&w, p + 2 * i, 8);
        w = (w & LOW) << 8 | (w >> 8 & LOW);
        std::memcpy(p + 2 * i, &w, 8);
    }
    for (; i < n; i++)
        std::swap(p[2 * i], p[2 * i + 1]);
}

// Renders one tick a callback: the callback mixes the tick begun at the end of the
// previous one, then begins the next; the song coming round is seen as that tick
// begins, and its samples are not written. An empty first callback begins the first
// tick, so that every callback runs exactly one. The ticks are mixed one after another
// into a chunk that is written whole.
int render(const char* out_path, std::uint32_t max_samples)
{
    std::FILE* out = std::fopen(out_path, "wb");
    if (!out) {
        std::fprintf(stderr, "modrender: cannot write %s: %s\n", out_path, std::strerror(errno));
        return 1;
    }
    write_header(out, 0);
    std::vector<std::uint8_t> chunk(2 * TICK_SAMPLES * CHUNK_TICKS);
    std::uint32_t written = 0;
    std::int32_t last_pos = -1;
    std::uint32_t seen = 0;
    bool ok = true;
    bool round = false;
    mix_newhand(nullptr, chunk.data(), 0);
    came_round(seen, last_pos);
    while (ok && !round && written < max_samples) {
        std::size_t fill = 0;
        while (fill < chunk.size() && !round && written < max_samples) {
            std::uint8_t* tick = chunk.data() + fill;
            mix_newhand(nullptr, tick, 2 * TICK_SAMPLES);
            std::uint32_t n = std::min<std::uint32_t>(TICK_SAMPLES, max_samples - written);
            to_little_endian(tick, n);
            fill += 2 * n;
            written += n;
            round = came_round(seen, last_pos);
        }
        ok = std::fwrite(chunk.data(), 1, fill, out) == fill;
    }
    ok = ok && std::fseek(out, 0, SEEK_SET) == 0;
    ok = ok && write_header(out, written);
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "modrender: cannot write %s\n", out_path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = DEFAULT_SECONDS;
    bool want_timeline = false;
    std::vector<const char*> files;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            cmdline_help(text, argv[0]);
        } else if (a == "--version") {
            cmdline_version(argv[0]);
        } else if (a == "--timeline") {
            want_timeline = true;
        } else if (a == "--seconds" && i + 1 < argc) {
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            if (*end != 0 || !(seconds >= 0) || seconds > 86400) {
                std::fprintf(stderr, "modrender: --seconds wants a number of seconds, not %s\n", argv[i]);
                return 2;
            }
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

    // Read as the demo reads its data: the whole file plus spare zero bytes.
    std::uint8_t* module = nullptr;
    std::size_t size = 0;
    const char* why = "";
    if (loadfile(files[0], &module, 0, &size, &why) != 0) {
        std::fprintf(stderr, "modrender: cannot read %s: %s\n", files[0], why);
        return 1;
    }

    if (!vek_play_pulled(module, size, size + LOAD_SPARE, RATE, TICKS_PER_SECOND)) {
        std::fprintf(stderr, "modrender: %s: %s\n", files[0], pt_errorstr);
        std::free(module);
        return 1;
    }
    int status = want_timeline ? timeline(static_cast<std::uint32_t>(seconds * TICKS_PER_SECOND))
                               : render(files[1], static_cast<std::uint32_t>(seconds * RATE));
    std::free(module);
    return status;
}
