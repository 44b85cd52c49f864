// The WAV header shared by modrender and demo-capture: RIFF, a 16-byte PCM format chunk
// (mono, 16 bits), then the data chunk's size. No state.
#include "tools/wav.h"

#include <cstring>

namespace {
void put(std::uint8_t* p, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
}  // namespace

void wav_header(std::uint8_t h[WAV_HEADER_BYTES], std::uint32_t samples, std::int32_t rate)
{
    std::memcpy(h, "RIFF", 4);
    put(h + 4, 36 + 2 * samples, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put(h + 16, 16, 4);                                  // format chunk size
    put(h + 20, 1, 2);                                   // PCM
    put(h + 22, 1, 2);                                   // mono
    put(h + 24, static_cast<std::uint32_t>(rate), 4);
    put(h + 28, static_cast<std::uint32_t>(rate) * 2, 4);   // bytes a second
    put(h + 32, 2, 2);                                   // bytes a frame
    put(h + 34, 16, 2);                                  // bits a sample
    std::memcpy(h + 36, "data", 4);
    put(h + 40, 2 * samples, 4);
}
