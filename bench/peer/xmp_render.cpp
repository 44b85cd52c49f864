// xmp_render: the reference renderer for bench/wav_speed.sh. Loads a module with libxmp
// and writes a given number of samples of it, 44100 Hz 16-bit mono, nearest-neighbour,
// native byte order, to a raw file; blocks are rendered as bench_song asks libxmp for
// them and written a few hundred kilobytes at a time, as modrender writes. Single-threaded.
#include <xmp.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr std::size_t BUFFER = 2048;                 // samples a libxmp call, as bench_song asks
constexpr std::size_t CHUNK = 128 * BUFFER;          // samples a write

bool read_file(const char* path, std::vector<unsigned char>& bytes)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    unsigned char block[65536];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    char* end = nullptr;
    unsigned long long total = argc == 4 ? std::strtoull(argv[3], &end, 10) : 0;
    if (argc != 4 || *end != 0) {
        std::fputs("usage: xmp_render MODULE OUT.raw SAMPLES\n", stderr);
        return 2;
    }
    std::vector<unsigned char> module;
    if (!read_file(argv[1], module)) {
        std::fprintf(stderr, "xmp_render: cannot read %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module_from_memory(ctx, module.data(), static_cast<long>(module.size())) != 0) {
        std::fprintf(stderr, "xmp_render: libxmp cannot load %s\n", argv[1]);
        xmp_free_context(ctx);
        return 1;
    }
    xmp_start_player(ctx, RATE, XMP_FORMAT_MONO);
    xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);

    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "xmp_render: cannot write %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    std::vector<std::int16_t> chunk(CHUNK);
    bool ok = true;
    for (unsigned long long at = 0; at < total && ok;) {
        std::size_t fill = 0;
        while (fill < CHUNK && at < total) {
            std::size_t n = static_cast<std::size_t>(std::min<unsigned long long>(BUFFER, total - at));
            xmp_play_buffer(ctx, chunk.data() + fill, static_cast<int>(2 * n), 0);
            fill += n;
            at += n;
        }
        ok = std::fwrite(chunk.data(), 2, fill, out) == fill;
    }
    ok = std::fclose(out) == 0 && ok;
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    if (!ok) {
        std::fprintf(stderr, "xmp_render: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
