// The music interface and the sync functions: starts the registered sound device,
// loads the song, runs the music clock's ticks (audio callback or timer) and reports the
// position and the samples' trigger ages. Owns the device choice, the tick carry and
// the age table. Main thread for start-up; the clock runs on SDL's audio or timer thread.
// Nothing here calls SDL: the device menu and the clock's start on SDL's audio device or
// timer are music/cool_vek_sdl.cpp, which a program that pulls the music itself never links.
#include "music/cool_vek.h"

#include "music/pt.h"
#include "sound/sd.h"
#include "sound/sd_mix.h"
#include "sound/sd_ns.h"

#include <cstring>

namespace {

constexpr int CALLBACKS_MAX = 1024;
constexpr std::int32_t AGE_NEVER = 999999;   // a sample no note has triggered yet

// The show's part: where the audio stands in its tick, and the trigger ages.
struct vek_state {
    std::int32_t luku = 0;
    std::int32_t aikaa_siita_kun_viimeksi_tavattu[32] = {
        AGE_NEVER, AGE_NEVER, AGE_NEVER, AGE_NEVER, AGE_NEVER, AGE_NEVER, AGE_NEVER, AGE_NEVER,
        AGE_NEVER, AGE_NEVER, AGE_NEVER, AGE_NEVER, AGE_NEVER, AGE_NEVER, AGE_NEVER, AGE_NEVER,
        AGE_NEVER, AGE_NEVER, AGE_NEVER, AGE_NEVER, AGE_NEVER, AGE_NEVER, AGE_NEVER, AGE_NEVER,
        AGE_NEVER, AGE_NEVER, AGE_NEVER, AGE_NEVER, AGE_NEVER, AGE_NEVER, AGE_NEVER, AGE_NEVER,
    };
};
constinit vek_state vek_st;

// One slot of the tick record, a seqlock of its own: version 2n + 1 while mark n is
// written into it, 2n + 2 once it holds mark n whole, 0 before any. The fields are
// atomics read and written relaxed, as a seqlock's data must be in the C++ memory model.
struct mark_slot {
    std::atomic<std::int64_t> version{0};
    std::atomic<std::int64_t> sample{0};
    std::atomic<std::int32_t> ms{0};
    std::atomic<std::int32_t> position{0};
};

// The host's part: the device it chose, the clock it runs at, and the callback table.
struct vek_host_state {
    std::int32_t laite = 0;
    std::atomic<std::int32_t> screenHz{0};
    std::int32_t jacaja = 0;
    std::uint32_t tix = 0;            // SDL tick count at vek_start
    std::int32_t curhandle = 1;       // the next callback's handle
    std::int32_t callbackcount = 0;
    std::int32_t cbhandles[CALLBACKS_MAX]{};
    void (*callbacks[CALLBACKS_MAX])(){};
    // The record of the ticks mixed for the device: music time of the tick begun last
    // (the first tick after a start plays 0), the announced stream sample of the running
    // callback (-1: none announced), and the marks, mark n in slot n % size.
    std::int32_t tick_ms = -static_cast<std::int32_t>(VEK_TICK_MS);
    std::int64_t record_from = -1;
    mark_slot marks[VEK_RECORD_TICKS]{};
    std::atomic<std::int64_t> marks_written{0};
};
constinit vek_host_state vek_host;

}  // namespace

std::int32_t& laite = vek_host.laite;
std::atomic<std::int32_t>& screenHz = vek_host.screenHz;
std::int32_t& jacaja = vek_host.jacaja;
std::uint32_t& tix = vek_host.tix;
std::int32_t& luku = vek_st.luku;
std::int32_t (&aikaa_siita_kun_viimeksi_tavattu)[32] = vek_st.aikaa_siita_kun_viimeksi_tavattu;

namespace {

// What the open device is fed: its rate and the bytes of one sample; 22050 Hz unsigned
// 8-bit for the menu's '1', 44100 Hz 16-bit for '2', nothing (rate 0) without sound.
struct device_output {
    std::int32_t rate;
    std::int32_t width;
};

device_output device_output_of(std::int32_t device)
{
    switch (device) {
    case 1:
        return {MIX_RATE_8BIT, 1};
    case 2:
        return {MIX_RATE_16BIT, 2};
    default:
        return {0, 0};
    }
}

// Room for one tick's bytes at the 16-bit rate and the demo's tick rate: a longer tick
// is pulled in slices, which the callback plays exactly as one pull. Written only, never
// read: the samples of a tick played this way are dropped.
std::uint8_t tick_scratch[2 * vek_tick_samples(MIX_RATE_16BIT)];

}  // namespace

void (*vek_mix_slice)(std::uint8_t* out, std::int32_t n, std::int32_t sixteen) = sd_mix_mono;

void vek_start_device()
{
    vek_host.callbackcount = 0;
    sd_init();
    sd_setmainvolume(VEK_START_MAINVOLUME);
    sd_start();
}

void vek_start_clock(std::int32_t screen_hz)
{
    jacaja = 1000 / screen_hz;
    luku = 0;
    vek_host.tick_ms = -static_cast<std::int32_t>(VEK_TICK_MS);
    screenHz.store(screen_hz, std::memory_order_release);
}

void vek_open_pulled(std::int32_t rate)
{
    laite = rate == MIX_RATE_8BIT ? 1 : 2;
    sd_ns_init();
    sd_mix_init(rate);
    vek_start_device();
}

std::int32_t vek_get(std::uint8_t* module, std::size_t size, std::size_t block_size)
{
    mix_setblock(module, block_size);
    pt_set_position(0, 0);
    if (!pt_take_module(module, size))
        return 0;
    pt_init();
    return 1;
}

void vek_start_pulled(std::int32_t screen_hz)
{
    tix = 0;
    vek_start_clock(screen_hz);
}

bool vek_play_pulled(std::uint8_t* module, std::size_t size, std::size_t block_size, std::int32_t rate,
                     std::int32_t screen_hz)
{
    vek_open_pulled(rate);
    if (!vek_load(module, size, block_size))
        return false;
    vek_start_pulled(screen_hz);
    return true;
}

static_assert(VEK_POSITION_BEFORE_START == PT_SONGPOS_BEFORE_START * 100 + PT_ROW_BEFORE_START);

std::int32_t vek_position()
{
    return pt_position.load(std::memory_order_relaxed);
}

void vek_set_mastervolume(double volume)
{
    sd_setmainvolume(static_cast<std::int32_t>(volume * double{MIX_MAINVOLUME_UNITY}));
}

std::int32_t vek_set_callback(void (*callback)())
{
    if (vek_host.callbackcount >= CALLBACKS_MAX)
        return 0;
    vek_host.cbhandles[vek_host.callbackcount] = vek_host.curhandle;
    vek_host.callbacks[vek_host.callbackcount] = callback;
    vek_host.callbackcount++;
    return vek_host.curhandle++;
}

void vek_tick()
{
    pt_play();
    update_sample_trig_times();
    vek_host.tick_ms += static_cast<std::int32_t>(VEK_TICK_MS);
}

namespace {

// Marks the running tick as playing from sample of the device's stream. The writer's
// side of the slot's seqlock: the odd version, a release fence that keeps the fields'
// stores after it, the fields, the even version released after them. Then the count,
// which tells readers where the newest mark is. Never waits: it runs on the audio thread.
void record_mark(std::int64_t sample)
{
    const std::int64_t n = vek_host.marks_written.load(std::memory_order_relaxed);
    mark_slot& slot = vek_host.marks[n % VEK_RECORD_TICKS];
    slot.version.store(2 * n + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    slot.sample.store(sample, std::memory_order_relaxed);
    slot.ms.store(vek_host.tick_ms, std::memory_order_relaxed);
    slot.position.store(vek_position(), std::memory_order_relaxed);
    slot.version.store(2 * n + 2, std::memory_order_release);
    vek_host.marks_written.store(n + 1, std::memory_order_release);
}

// Mark n, read whole; false when its slot no longer holds it whole (written over, or
// being written over, by mark n + VEK_RECORD_TICKS). The reader's side of the seqlock:
// the version acquired, the fields, an acquire fence that keeps their loads before the
// version's second load, which must not have moved.
bool record_read(std::int64_t n, vek_tick_mark& mark)
{
    const mark_slot& slot = vek_host.marks[n % VEK_RECORD_TICKS];
    const std::int64_t version = slot.version.load(std::memory_order_acquire);
    if (version != 2 * n + 2)
        return false;
    const vek_tick_mark m{slot.sample.load(std::memory_order_relaxed), slot.ms.load(std::memory_order_relaxed),
                          slot.position.load(std::memory_order_relaxed)};
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.version.load(std::memory_order_relaxed) != version)
        return false;
    mark = m;
    return true;
}

}  // namespace

void vek_record_next(std::int64_t first) { vek_host.record_from = first; }

void vek_record_moved(std::int32_t ms) { vek_host.tick_ms = ms; }

bool vek_record_find(std::int64_t sample, vek_tick_mark& mark)
{
    const std::int64_t written = vek_host.marks_written.load(std::memory_order_acquire);
    const std::int64_t oldest = written > VEK_RECORD_TICKS ? written - VEK_RECORD_TICKS : 0;
    for (std::int64_t n = written - 1; n >= oldest; n--) {
        vek_tick_mark m{};
        // Written over while the record was searched: older than the record keeps.
        if (!record_read(n, m))
            return false;
        if (m.sample <= sample) {
            mark = m;
            return true;
        }
    }
    return false;
}

void vek_play_tick()
{
    const device_output out = device_output_of(laite);
    if (out.rate == 0) {
        vek_tick();
        return;
    }
    // Nothing carried yet: the device's first callback begins the first tick at its first
    // sample, which a pull of no bytes does alone. After that each pull of a tick's bytes
    // mixes the rest of the tick begun last and begins the next.
    const std::int32_t hz = screenHz.load(std::memory_order_acquire);
    std::int32_t bytes = luku == 0 || hz == 0 ? 0 : out.width * vek_tick_samples(out.rate, hz);
    do {
        const std::int32_t n = bytes < static_cast<std::int32_t>(sizeof tick_scratch) ? bytes : sizeof tick_scratch;
        mix_newhand(nullptr, tick_scratch, n);
        bytes -= n;
    } while (bytes > 0);
}

std::uint32_t timeri(std::uint32_t interval)
{
    if (laite == 0 && screenHz.load(std::memory_order_acquire) != 0)
        vek_tick();
    return interval;
}

void mix_newhand(void*, std::uint8_t* stream, int len)
{
    // Announced by the device's side: this call's ticks go into the record.
    const std::int64_t from = vek_host.record_from;
    vek_host.record_from = -1;
    const device_output out = device_output_of(laite);
    if (out.rate == 0)
        return;
    const std::int32_t hz = screenHz.load(std::memory_order_acquire);
    if (hz == 0) {
        // Before vek_start nothing is played: silence in the device's format.
        std::memset(stream, out.width == 1 ? MIX_SILENCE_8BIT : 0, static_cast<std::size_t>(len));
        return;
    }
    const std::int32_t n = len / out.width;
    const std::int32_t tick = vek_tick_samples(out.rate, hz);
    const std::int32_t sixteen = out.width == 2 ? 1 : 0;
    const std::int32_t width = out.width;
    std::int32_t off = 0;
    if (luku != 0) {
        // A buffer shorter than the carried rest of the tick takes what fits; the
        // next tick starts only once this one is mixed whole.
        // The carried tick began tick - luku samples before this call.
        if (from >= 0)
            record_mark(from - (tick - luku));
        std::int32_t m = luku < n ? luku : n;
        vek_mix_slice(stream, m, sixteen);
        off += m;
        luku -= m;
        if (luku != 0)
            return;
    }
    while (off + tick <= n) {
        vek_tick();
        if (from >= 0)
            record_mark(from + off);
        vek_mix_slice(stream + off * width, tick, sixteen);
        off += tick;
    }
    std::int32_t r = n - off;
    vek_tick();
    if (from >= 0)
        record_mark(from + off);
    vek_mix_slice(stream + off * width, r, sixteen);
    luku = tick - r;
}

void vek_reset()
{
    state_reset(vek_st);
    state_reset(vek_host);
}

void vek_regions(state_region region) { state_regions(vek_st, region); }

std::int32_t inrange(std::int32_t value, sync_range range)
{
    return range.hi < 0 || (range.lo <= value && value <= range.hi) ? 1 : 0;
}

std::int32_t ehto_toteutuu(const ehto* condition)
{
    const ehto& e = *condition;
    if (pt_lineptr == nullptr)
        return 0;
    const std::int32_t songpos = pt_songpos.load(std::memory_order_relaxed);
    const auto row = static_cast<std::uint32_t>(pt_rowcount.load(std::memory_order_relaxed));
    // A divisor of 0 would divide by zero; it counts as 1.
    const std::uint32_t divisor = e.row_divisor != 0 ? e.row_divisor : 1;
    for (std::uint32_t ch = 0; ch < pt_channels; ch++) {
        const std::uint8_t* cell = pt_lineptr + 4 * ch;
        if (inrange(static_cast<std::int32_t>(ch), e.channel_range) &&
            inrange(pt_cursample[ch], e.sample_range) && inrange(cell[2] & 15, e.command_range) &&
            inrange(cell[3], e.param_range) && inrange(songpos, e.songpos_range) &&
            inrange(static_cast<std::int32_t>(row % divisor), e.row_range) &&
            inrange(static_cast<std::int32_t>(pt_vbcount), e.tick_range))
            return 1;
    }
    return 0;
}

void update_sample_trig_times()
{
    if (pt_vbcount == 0 && pt_lineptr != nullptr) {
        for (std::uint32_t ch = 0; ch < pt_channels; ch++) {
            const std::uint8_t* cell = pt_lineptr + 4 * ch;
            std::uint32_t c = cell[2] & 15u;
            if (cell[1] < PT_NO_NOTE && !pt_is_tone_porta(c) && cell[0] < PT_SAMPLES)
                aikaa_siita_kun_viimeksi_tavattu[cell[0]] = -1;
        }
    }
    for (std::int32_t& age : aikaa_siita_kun_viimeksi_tavattu)
        age++;
}
