// The live volume between the music and the device, the reading of the mixer's 16-bit
// samples, and the device's clock. Owns the music's callback as the device was opened with
// it, the count of samples the device took and its callbacks' times, and the delay.
// audio_play runs on SDL's audio thread (the page's one thread in the browser); the clock
// is read on the main thread through atomics.
#include "core/audio.h"

#include "base/state.h"
#include "core/host.h"
#include "music/cool_vek.h"
#include "sound/sd_mix.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

// The clock is the line along the callbacks that came earliest. A device calls back when
// it has room for a buffer, and the audio thread runs the callback then or, when it waits
// for a processor (a busy machine), later: lateness only ever adds delay, and a late
// callback would look like more sound queued. So of the callbacks of the last
// CLOCK_WINDOW_BUFFERS buffers' time, the clock takes the upper envelope of their
// offsets (stream time less host time): a line through the largest offset of each
// quarter of the window, whose slope is the sink's drift against the host's clock,
// raised to pass over none. Under a second, so that after an underrun (the device ran
// dry and plays on later) the callbacks before it leave the window within a second.
constexpr int CLOCK_WINDOW_BUFFERS = 16;
// Room for the window's callbacks, with some to spare for buffers shorter than asked.
constexpr int CLOCK_CALLBACKS = 2 * CLOCK_WINDOW_BUFFERS;
// A pause between callbacks of more than this many buffers' time: the device stood
// (paused, or held while a jump lands), and the times before it no longer tell the clock.
constexpr int CLOCK_GAP_BUFFERS = 3;
// A callback less than half a buffer's time after the one before: the device asked for
// two buffers at once, filling its queue (at its start, where the first callback comes a
// buffer early), or the one before came late. Either way the one before does not tell the
// clock, and leaves the line.
constexpr int CLOCK_CLOSE_HALF_BUFFERS = 1;

// One callback of the window: its host time (ms) and offset (us).
struct clock_point {
    std::uint32_t at;
    std::int64_t offset;
};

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
    // The audio thread's own: the last callback's time, whether one came since the clock
    // was anchored, and the window's callbacks, oldest first, each with its start in
    // microseconds of the stream less its host time (the stream's time at host time 0).
    std::uint32_t last_call;
    bool called;
    clock_point points[CLOCK_CALLBACKS];
    int point_count;
    // Published for the main thread: the line's offset at the last callback, the end of
    // what the device took.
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

// The line along the window's earliest callbacks, at host time now: the least-squares
// line through the largest offset of each quarter of the window (no slope with one
// quarter), raised to the highest point.
std::int64_t clock_line(const clock_point* points, int count, std::uint32_t now, std::uint32_t window_ms)
{
    clock_point top[4];
    bool in[4] = {};
    for (int i = 0; i < count; i++) {
        const int q = static_cast<int>((now - points[i].at) * 4 / window_ms);
        if (!in[q] || points[i].offset > top[q].offset)
            top[q] = points[i];
        in[q] = true;
    }
    // The fit in ms of host time before now and us of offset.
    double n = 0, mx = 0, my = 0;
    for (int q = 0; q < 4; q++) {
        if (in[q]) {
            n++;
            mx += -static_cast<double>(now - top[q].at);
            my += static_cast<double>(top[q].offset);
        }
    }
    double sxy = 0, sxx = 0;
    for (int q = 0; q < 4; q++) {
        if (in[q]) {
            const double x = -static_cast<double>(now - top[q].at) - mx / n;
            sxy += x * (static_cast<double>(top[q].offset) - my / n);
            sxx += x * x;
        }
    }
    const double slope = n >= 2 && sxx > 0 ? sxy / sxx : 0;   // us of offset a ms: the drift
    std::int64_t line = std::numeric_limits<std::int64_t>::min();
    for (int i = 0; i < count; i++)
        line = std::max(line, points[i].offset + static_cast<std::int64_t>(std::llround(slope * (now - points[i].at))));
    return line;
}

// Takes one callback: its first sample, its host time, and when that sample is heard
// (host microseconds).
void clock_callback(std::int64_t first, std::int32_t samples, std::uint32_t now, std::int64_t heard_us)
{
    audio_state& a = audio_st;
    const std::int64_t since_us = static_cast<std::int64_t>(now - a.last_call) * 1000;
    const std::int64_t buffer_us = std::int64_t{a.buffer} * 1000000 / a.rate;
    if (a.restart.exchange(false, std::memory_order_relaxed) || (a.called && since_us > CLOCK_GAP_BUFFERS * buffer_us)) {
        a.called = false;
        a.point_count = 0;
    }
    const bool close = a.called && 2 * since_us < CLOCK_CLOSE_HALF_BUFFERS * buffer_us;
    if (close && a.point_count > 0 && a.points[a.point_count - 1].at == a.last_call)
        a.point_count--;
    a.called = true;
    a.last_call = now;
    const std::int64_t offset = first * 1000000 / a.rate - heard_us;
    const auto window_ms = static_cast<std::uint32_t>(std::max<std::int64_t>(CLOCK_WINDOW_BUFFERS * buffer_us / 1000, 4));
    int kept = 0;
    for (int i = 0; i < a.point_count; i++)
        if (now - a.points[i].at < window_ms)
            a.points[kept++] = a.points[i];
    a.point_count = kept;
    if (a.point_count == CLOCK_CALLBACKS) {
        std::copy(a.points + 1, a.points + CLOCK_CALLBACKS, a.points);
        a.point_count--;
    }
    a.points[a.point_count++] = {now, offset};
    a.offset_us.store(clock_line(a.points, a.point_count, now, window_ms), std::memory_order_relaxed);
    a.end.store(first + samples, std::memory_order_relaxed);
    a.running.store(true, std::memory_order_release);
}

// The stream's time in microseconds heard at host time now, before the delay.
std::int64_t stream_us_at(std::uint32_t now)
{
    return audio_st.offset_us.load(std::memory_order_relaxed) + std::int64_t{now} * 1000;
}

// What the device holds queued when it asks for a buffer at the earliest, in microseconds.
std::int64_t queued_us(std::int32_t samples)
{
    return std::int64_t{AUDIO_QUEUED_HALF_BUFFERS} * samples * 1000000 / 2 / audio_st.rate + AUDIO_QUEUED_EARLIEST_US;
}

}  // namespace

namespace {

// The live volume and mute: set on the main thread, read on the audio thread.
struct audio_live_state {
    std::atomic<int> volume{AUDIO_VOLUME_STEPS};
    std::atomic<bool> muted{false};
};
audio_live_state audio_live;

}  // namespace

void audio_volume_step(int steps)
{
    audio_live.volume.store(std::clamp(audio_live.volume.load() + steps, 0, AUDIO_VOLUME_STEPS));
}

void audio_toggle_mute() { audio_live.muted.store(!audio_live.muted.load()); }
int audio_volume() { return audio_live.volume.load(); }
bool audio_muted() { return audio_live.muted.load(); }

void audio_scale_live(std::uint8_t* stream, int len, bool sixteen)
{
    const int v = audio_muted() ? 0 : audio_volume();
    if (v == AUDIO_VOLUME_STEPS)
        return;
    if (sixteen) {
        for (int i = 0; i + 1 < len; i += 2) {
            auto y = static_cast<std::uint16_t>(audio_sample(stream + i) * v / AUDIO_VOLUME_STEPS);
            stream[i] = static_cast<std::uint8_t>(y >> 8);
            stream[i + 1] = static_cast<std::uint8_t>(y);
        }
    } else {
        for (int i = 0; i < len; i++)
            stream[i] = static_cast<std::uint8_t>((stream[i] - MIX_SILENCE_8BIT) * v / AUDIO_VOLUME_STEPS +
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

void audio_clock_off()
{
    audio_st.device = false;
    audio_st.running.store(false, std::memory_order_relaxed);
    audio_clock_restart();
}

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
    state_reset(audio_live);
}
