// The 44-byte header of a mono 16-bit PCM WAV file, for the programs that write the
// soundtrack.
#pragma once
#include <cstdint>

constexpr int WAV_HEADER_BYTES = 44;

// Fills h with the header of a file of `samples` samples at `rate` Hz.
void wav_header(std::uint8_t h[WAV_HEADER_BYTES], std::uint32_t samples, std::int32_t rate);
// The sample count a header gives a stream whose length is not known when the header is
// written (standard output, a FIFO): the most the header's 32-bit sizes can say.
constexpr std::uint32_t WAV_STREAM_SAMPLES = (0xFFFFFFFFu - 36) / 2;
