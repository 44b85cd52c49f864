// The music's sound on its way out of the mixer: its big-endian 16-bit samples read in
// the machine's order, and the live volume and mute (core/controls.h) put between the
// music's audio callback and the device, so that they act on what is heard only.
#pragma once
#include "layer.h"
#include <SDL/SDL.h>
#include <cstddef>
#include <cstdint>

// One 16-bit sample as the mixer writes it, most significant byte first.
constexpr std::int16_t audio_sample(const std::uint8_t* bytes)
{
    return static_cast<std::int16_t>(bytes[0] << 8 | bytes[1]);
}

// Scales len bytes of the mixer's output, 16-bit samples when sixteen, else unsigned 8-bit
// ones, by the live main volume and the mute.
void audio_scale_live(std::uint8_t* stream, int len, bool sixteen);

// Takes the music's callback and its format from spec, and puts audio_play in the
// callback's place.
void audio_wrap(SDL_AudioSpec& spec);
// The device's callback after audio_wrap: the music's callback, then the live volume.
void audio_play(void* userdata, Uint8* stream, int len);
// SDL_OpenAudio with the live volume wrapped around the music's callback: the desktop's
// way of opening the music's device.
int audio_open(SDL_AudioSpec* desired, SDL_AudioSpec* obtained);

// No callback taken, as at program start.
void audio_reset();
