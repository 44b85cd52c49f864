// The whole show offline as the page's build compiles it (WebAssembly, run by Node.js),
// digested as `demo-capture --hash` digests the desktop's: SHA-256 of every presented
// frame as one grey byte a pixel, and of the soundtrack under them as 16-bit
// little-endian samples, through Node's own hash. Prints the same two lines. Reads data/
// below the working directory (the native build folder). State: the two hashes in
// JavaScript and the counts here; one thread.
#include "core/canvas.h"
#include "core/offline.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

enum { FRAMES, AUDIO };

EM_JS(void, digests_begin, (), {
    const crypto = require('crypto');
    Module.digests = [crypto.createHash('sha256'), crypto.createHash('sha256')];
});
EM_JS(void, digest_update, (int which, const std::uint8_t* bytes, int n), {
    Module.digests[which].update(HEAPU8.subarray(bytes, bytes + n));
});
// Writes the finished digest as 64 hex digits and a terminating zero into hex.
EM_JS(void, digest_hex, (int which, char* hex), {
    stringToUTF8(Module.digests[which].digest('hex'), hex, 65);
});

std::int64_t frames;
std::int64_t samples;
std::int64_t sound_end;   // the soundtrack runs to the end of the last presented frame's tick
std::vector<std::uint8_t> bytes;

bool on_frame(const offline_frame& f)
{
    bytes.resize(SCREEN_W * SCREEN_H);
    for (int i = 0; i < SCREEN_W * SCREEN_H; i++)
        bytes[i] = static_cast<std::uint8_t>(f.pixels[i]);   // the surface is grey: any colour byte
    digest_update(FRAMES, bytes.data(), SCREEN_W * SCREEN_H);
    frames++;
    sound_end = f.sample_end;
    return true;
}

// The frame hook has seen the frame whose tick the samples belong to before they come.
void on_audio(const std::int16_t* s, std::int32_t n, std::int64_t first)
{
    const std::int64_t end = first + n < sound_end ? first + n : sound_end;
    if (end <= first)
        return;
    const auto count = static_cast<int>(end - first);
    bytes.resize(2 * static_cast<std::size_t>(count));
    for (int i = 0; i < count; i++) {
        const auto v = static_cast<std::uint16_t>(s[i]);
        bytes[2 * i] = static_cast<std::uint8_t>(v);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    digest_update(AUDIO, bytes.data(), 2 * count);
    samples += count;
}

}  // namespace

int main()
{
    digests_begin();
    if (offline_run({.frame = on_frame, .audio = on_audio, .scene = nullptr}, "show_digest") != 0) {
        std::fprintf(stderr, "show_digest: the show could not start (run it where data/ is)\n");
        return 1;
    }
    char frames_hex[65], audio_hex[65];
    digest_hex(FRAMES, frames_hex);
    digest_hex(AUDIO, audio_hex);
    std::printf("%s  frames %lld %dx%d grey8\n", frames_hex, static_cast<long long>(frames), SCREEN_W, SCREEN_H);
    std::printf("%s  audio %lld samples %dHz s16le mono\n", audio_hex, static_cast<long long>(samples),
                OFFLINE_RATE);
    return 0;
}
