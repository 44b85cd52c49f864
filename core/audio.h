// The music's sound on its way out of the mixer: its big-endian 16-bit samples read in
// the machine's order, and the live volume and mute put between the music's audio
// callback and the device, so that they act on what is heard only.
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

// The live main volume, AUDIO_VOLUME_STEPS levels down from the show's own, and the mute:
// the viewer's keys set them (core/controls.h) and the sound on its way to the device
// takes them.
constexpr int AUDIO_VOLUME_STEPS = 10;
void audio_volume_step(int steps);   // up (> 0) or down, within 0 .. AUDIO_VOLUME_STEPS
void audio_toggle_mute();
[[nodiscard]] int audio_volume();
[[nodiscard]] bool audio_muted();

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

// The device's clock: which sample of the stream that the device takes leaves it now. The
// device takes the stream in buffers through audio_play, each when it needs one; the
// buffers' sample counts and the host's times of their callbacks give the rate at which
// it plays them, by the device's own clock, and the buffer size how far ahead of what it
// plays it asks. The delay setting covers what the program cannot know (a Bluetooth or
// HDMI output's own latency).

// How long a device holds the sound it has asked for before it is heard, in buffers of
// samples: half a buffer, as a sound server that is asked for one buffer's latency (SDL
// asks PulseAudio so) keeps about half of it queued when it asks for the next.
constexpr int AUDIO_QUEUED_HALF_BUFFERS = 1;
// And a little more when the clock is set by the callbacks that come earliest: through a
// PulseAudio null sink, their sound was heard 2 ms after half a buffer past their host
// time, 1 ms of it the host's clock, which counts whole milliseconds, floored.
constexpr int AUDIO_QUEUED_EARLIEST_US = 2000;
// The range of the delay setting, milliseconds; positive when the sound comes later.
constexpr int AUDIO_DELAY_MIN_MS = -1000;
constexpr int AUDIO_DELAY_MAX_MS = 5000;
constexpr int AUDIO_DELAY_STEP_MS = 10;

// When the first sample of the buffer the device asks for now is heard, in microseconds
// of the host's clock (before the delay setting), given the buffer's samples. Without
// one, the device holds half a buffer queued: the callback's time and half a buffer.
using audio_heard_fn = std::int64_t (*)(std::int32_t samples);
// The stream the device takes from now on has a clock: heard tells when each buffer is
// heard, or null for the callback's time and the queue. audio_open does it with null.
void audio_clock_from(audio_heard_fn heard);
// The sound the device had queued was dropped (the page's jump): the buffers' times
// before no longer tell when the next is heard.
void audio_clock_restart();
// The device takes the stream no more (the page's audio output stopped): the frame clock
// goes by the host's clock until audio_clock_from gives the stream a clock again.
void audio_clock_off();
// True once a device was opened through audio_open, or given a clock: the stream it takes
// has a clock.
[[nodiscard]] bool audio_device_clock();
// The stream's sample that the device is heard playing at host time now (ms), the delay
// setting included, and never past the last sample the device has taken; false until it has
// taken its first buffer.
[[nodiscard]] bool audio_heard_sample(std::uint32_t now, std::int64_t& sample);
// Milliseconds, rounded up, until sample is heard, counted from host time now; 0 when it
// is heard already or the device has taken nothing yet.
std::uint32_t audio_ms_until(std::uint32_t now, std::int64_t sample);
// The next sample the device will take: where the sound mixed from now on begins.
[[nodiscard]] std::int64_t audio_next_sample();
// Output samples a second of the open device.
[[nodiscard]] std::int32_t audio_rate();
// The delay setting, milliseconds, kept within its range.
void audio_set_delay(int ms);
[[nodiscard]] int audio_delay();

// No callback taken, as at program start.
void audio_reset();
