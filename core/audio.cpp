// The live volume between the music and the device, the reading of the mixer's 16-bit
// samples, and the device's clock. Owns the music's callback as the device was opened with
// it, the count of samples the device took and its callbacks' times, and the delay.
// audio_play runs on SDL's audio thread (the page's one thread in the browser); the clock
// is read on the main thread through atomics.
#include "core/audio.h"

#include "base/state.h"
#include "core/controls.h"
#include "core/host.h"
#include "music/cool_vek.h"
#include "sound/sd_mix.h"

#include <algorithm>
#include <atomic>

namespace {

// Callbacks whose times make the clock: an odd count, whose median passes over a callback
// that came late (a busy machine) or early (a device filling its queue at the start);
// about 0.7 s of 2048-sample buffers at 44100 Hz.
constexpr int CLOCK_CALLBACKS = 15;
// A pause between callbacks of more than this many buffers' time: the device stood
// (paused, or held while a jump lands), and the times before it no longer tell the clock.
constexpr int CLOCK_GAP_BUFFERS = 3;

struct audio_state {
    void (*music_callback)(void* userdata, Uint8* stream, int len);
    bool sixteen;   // the device plays 16-bit samples, else unsigned 8-bit ones
    bool device;    // opened through audio_open: the callbacks tell the device's clock
    audio_heard_fn heard;
    std::int32_t rate;
    std::int32_t buffer;             // samples a callback, as the device was opened
    // Samples taken: stored by the audio thread as it takes a buffer, before it mixes it;
    // read by the main thread at any time (audio_next_sample), which gets the buffer's
    // start or its end, each a boundary of what the device takes.
    std::atomic<std::int64_t> taken{0};
    // The audio thread's own: the last callback's time, and each recent callback's start
    // in microseconds of the stream less its host time (the stream's time at host time 0).
    std::uint32_t last_call;
    std::int64_t offsets[CLOCK_CALLBACKS];
    int offset_count;
    int offset_next;
    // Published for the main thread: the median offset, the end of what the device took.
    // Two words, stored and read one after the other, not as a pair: a read between a
    // callback's two stores pairs one callback's offset with the other's end, and at worst
    // that read is clamped to the end of the buffer before, a buffer behind.
    std::atomic<std::int64_t> offset_us{0};
    std::atomic<std::int64_t> end{0};
    std::atomic<bool> running{false};
    std::atomic<bool> restart{false};
    std::atomic<int> delay_ms{0};
};
audio_state audio_st;

// Takes one callback: its first sample, its host time, and when that sample is heard
// (host microseconds).
void clock_callback(std::int64_t first, std::int32_t samples, std::uint32_t now, std::int64_t heard_us)
{
    audio_state& a = audio_st;
    if (a.restart.exchange(false, std::memory_order_relaxed))
        a.offset_count = 0;
    if (a.offset_count > 0 &&
        static_cast<std::int64_t>(now - a.last_call) * a.rate > std::int64_t{CLOCK_GAP_BUFFERS} * a.buffer * 1000)
        a.offset_count = 0;
    a.last_call = now;
    const std::int64_t offset = first * 1000000 / a.rate - heard_us;
    if (a.offset_count == 0)
        a.offset_next = 0;
    a.offsets[a.offset_next] = offset;
    a.offset_next = (a.offset_next + 1) % CLOCK_CALLBACKS;
    if (a.offset_count < CLOCK_CALLBACKS)
        a.offset_count++;
    std::int64_t sorted[CLOCK_CALLBACKS];
    std::copy(a.offsets, a.offsets + a.offset_count, sorted);
    std::nth_element(sorted, sorted + a.offset_count / 2, sorted + a.offset_count);
    a.offset_us.store(sorted[a.offset_count / 2], std::memory_order_relaxed);
    a.end.store(first + samples, std::memory_order_relaxed);
    a.running.store(true, std::memory_order_release);
}

// The stream's time in microseconds heard at host time now, before the delay.
std::int64_t stream_us_at(std::uint32_t now)
{
    return audio_st.offset_us.load(std::memory_order_relaxed) + std::int64_t{now} * 1000;
}

// What the device holds queued when it asks for a buffer, in microseconds.
std::int64_t queued_us(std::int32_t samples)
{
    return std::int64_t{AUDIO_QUEUED_HALF_BUFFERS} * samples * 1000000 / 2 / audio_st.rate;
}

}  // namespace

void audio_scale_live(std::uint8_t* stream, int len, bool sixteen)
{
    const int v = controls_muted() ? 0 : controls_volume();
    if (v == CONTROLS_VOLUME_STEPS)
        return;
    if (sixteen) {
        for (int i = 0; i + 1 < len; i += 2) {
            auto y = static_cast<std::uint16_t>(audio_sample(stream + i) * v / CONTROLS_VOLUME_STEPS);
            stream[i] = static_cast<std::uint8_t>(y >> 8);
            stream[i + 1] = static_cast<std::uint8_t>(y);
        }
    } else {
        for (int i = 0; i < len; i++)
            stream[i] = static_cast<std::uint8_t>((stream[i] - MIX_SILENCE_8BIT) * v / CONTROLS_VOLUME_STEPS +
                                                  MIX_SILENCE_8BIT);
    }
}

void audio_wrap(SDL_AudioSpec& spec)
{
    audio_st.music_callback = spec.callback;
    audio_st.sixteen = spec.format != AUDIO_U8;
    audio_st.rate = spec.freq;
    audio_st.buffer = spec.samples;
    spec.callback = audio_play;
}

void audio_play(void* userdata, Uint8* stream, int len)
{
    const std::int32_t samples = audio_st.sixteen ? len / 2 : len;
    const std::int64_t first = audio_st.taken.load(std::memory_order_relaxed);
    if (audio_st.device) {
        const std::uint32_t now = host.getticks();
        const std::int64_t heard_us =
            audio_st.heard ? audio_st.heard(samples) : std::int64_t{now} * 1000 + queued_us(audio_st.buffer);
        clock_callback(first, samples, now, heard_us);
        vek_record_next(first);
    }
    audio_st.taken.store(first + samples, std::memory_order_relaxed);
    audio_st.music_callback(userdata, stream, len);
    audio_scale_live(stream, len, audio_st.sixteen);
}

int audio_open(SDL_AudioSpec* desired, SDL_AudioSpec* obtained)
{
    SDL_AudioSpec spec = *desired;
    audio_wrap(spec);
    const int opened = SDL_OpenAudio(&spec, obtained);
    if (opened >= 0)
        audio_clock_from(nullptr);
    return opened;
}

void audio_clock_from(audio_heard_fn heard)
{
    audio_st.device = audio_st.rate > 0 && audio_st.buffer > 0;
    audio_st.heard = heard;
}

void audio_clock_restart() { audio_st.restart.store(true, std::memory_order_relaxed); }

bool audio_device_clock() { return audio_st.device; }

bool audio_heard_sample(std::uint32_t now, std::int64_t& sample)
{
    if (!audio_st.device || !audio_st.running.load(std::memory_order_acquire))
        return false;
    const std::int64_t delay_us = std::int64_t{audio_st.delay_ms.load(std::memory_order_relaxed)} * 1000;
    const std::int64_t at = (stream_us_at(now) - delay_us) * audio_st.rate / 1000000;
    const std::int64_t end = audio_st.end.load(std::memory_order_relaxed);
    // Never a sample the device has not taken: a device that stands (paused, held) is
    // heard up to its last.
    sample = at < end ? at : end - 1;
    return true;
}

std::uint32_t audio_ms_until(std::uint32_t now, std::int64_t sample)
{
    std::int64_t heard = 0;
    if (!audio_heard_sample(now, heard) || heard >= sample)
        return 0;
    return static_cast<std::uint32_t>(((sample - heard) * 1000 + audio_st.rate - 1) / audio_st.rate);
}

std::int64_t audio_next_sample() { return audio_st.taken.load(std::memory_order_relaxed); }

std::int32_t audio_rate() { return audio_st.rate; }

void audio_set_delay(int ms)
{
    audio_st.delay_ms.store(std::clamp(ms, AUDIO_DELAY_MIN_MS, AUDIO_DELAY_MAX_MS), std::memory_order_relaxed);
}

int audio_delay() { return audio_st.delay_ms.load(std::memory_order_relaxed); }

void audio_reset()
{
    state_reset(audio_st);
}
