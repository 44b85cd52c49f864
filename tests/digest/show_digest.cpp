// The whole show offline, digested as `demo-capture --hash` digests it: SHA-256 of every
// presented frame as one grey byte a pixel, and of the soundtrack under them as 16-bit
// little-endian samples; prints the same two lines. Built from the layer libraries alone,
// so that the page's build (WebAssembly, run by Node.js, hashing through Node's crypto)
// and a build by any compiler (hashing through OpenSSL) can be held against the desktop's
// capture. Reads data/ below the working directory. State: the two hashes and the
// counts; one thread.
#include "core/canvas.h"
#include "core/offline.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <openssl/evp.h>
#endif

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

enum { FRAMES, AUDIO };

#ifdef __EMSCRIPTEN__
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
#else
EVP_MD_CTX* digests[2];

void digests_begin()
{
    for (EVP_MD_CTX*& d : digests) {
        d = EVP_MD_CTX_new();
        EVP_DigestInit_ex(d, EVP_sha256(), nullptr);
    }
}

void digest_update(int which, const std::uint8_t* bytes, int n)
{
    EVP_DigestUpdate(digests[which], bytes, static_cast<std::size_t>(n));
}

void digest_hex(int which, char* hex)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(digests[which], md, &n);
    EVP_MD_CTX_free(digests[which]);
    for (unsigned int i = 0; i < n; i++)
        std::snprintf(hex + 2 * i, 3, "%02x", md[i]);
}
#endif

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
