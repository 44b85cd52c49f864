// A library that a test preloads into the demo to see what it shows and when, without a
// hook in the program: it wraps SDL_Flip, and on every presentation whose picture differs
// from the one before writes one line, "NANOSECONDS DIGEST", to the file that AV_SPY_OUT
// names (CLOCK_MONOTONIC; a 64-bit FNV-1a digest of the 640 x 480 grey picture, the low
// byte of each pixel). No state but the last digest and the file; the demo's main thread.
#include <SDL/SDL.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using flip_fn = int (*)(SDL_Surface*);

struct spy_state {
    flip_fn real_flip;
    int fd = -1;
    bool opened;
    std::uint64_t last;
};
spy_state spy;

// The grey picture's digest: the palette's greys have equal red, green and blue.
std::uint64_t picture_digest(const SDL_Surface* screen)
{
    std::uint64_t h = 14695981039346656037ull;
    const auto* rows = static_cast<const std::uint8_t*>(screen->pixels);
    for (int y = 0; y < screen->h; y++) {
        const auto* p = reinterpret_cast<const std::uint32_t*>(rows + static_cast<std::ptrdiff_t>(y) * screen->pitch);
        for (int x = 0; x < screen->w; x++) {
            h ^= p[x] & 0xff;
            h *= 1099511628211ull;
        }
    }
    return h;
}

}  // namespace

extern "C" int SDL_Flip(SDL_Surface* screen)
{
    if (!spy.real_flip)
        spy.real_flip = reinterpret_cast<flip_fn>(dlsym(RTLD_NEXT, "SDL_Flip"));
    if (!spy.opened) {
        spy.opened = true;
        if (const char* path = std::getenv("AV_SPY_OUT"))
            spy.fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    if (spy.fd >= 0 && screen && screen->pixels && screen->format->BytesPerPixel == 4) {
        const std::uint64_t digest = picture_digest(screen);
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        if (digest != spy.last) {
            spy.last = digest;
            char line[64];
            const int n = std::snprintf(line, sizeof line, "%" PRId64 " %016" PRIx64 "\n",
                                        static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec, digest);
            if (write(spy.fd, line, static_cast<std::size_t>(n)) != n)
                spy.fd = -1;
        }
    }
    return spy.real_flip ? spy.real_flip(screen) : -1;
}
