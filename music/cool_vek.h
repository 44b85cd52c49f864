// The music interface: device choice, loading and starting the song, the music clock
// (audio callback or timer) and the music position; and the sync functions that tell
// what the music is doing.
#pragma once
#include "layer.h"
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/state.h"
#include "sound/sd_mix.h"

// The music clock: the tick rate the demo starts the music at, and a tick's length.
constexpr std::int32_t VEK_TICKS_PER_SECOND = 50;
constexpr std::uint32_t VEK_TICK_MS = 1000 / VEK_TICKS_PER_SECOND;
// Output samples in one tick at rate Hz: 882 at 44100, 441 at 22050.
constexpr std::int32_t vek_tick_samples(std::int32_t rate, std::int32_t ticks_per_second = VEK_TICKS_PER_SECOND)
{
    return rate / ticks_per_second;
}
// The music position after pt_init, before the first tick: order -1, row 63.
constexpr std::int32_t VEK_POSITION_BEFORE_START = -37;

// The host's choices, members of the module's host state: the device and the clock.
extern std::int32_t& laite;     // device: 0 no sound, 1 22050 Hz 8-bit, 2 44100 Hz 16-bit
// Ticks per second given to vek_start; 0 before. Stored last by vek_start, so the
// clock's thread that reads it sees the loaded song and the mixer's samples.
extern std::atomic<std::int32_t>& screenHz;
extern std::int32_t& jacaja;    // milliseconds a tick (1000 / screenHz): the no-sound timer's period
// The show's part, a member of the module's one state struct.
extern std::int32_t& luku;      // samples of the current tick still to mix next callback
extern std::uint32_t& tix;      // SDL's millisecond count at vek_start: vek_time counts from it

// The timer behind the no-sound clock: calls callback every interval milliseconds with
// the interval (its answer is the next period), or stops the timer for interval 0. SDL's
// SDL_SetTimer on the desktop; a host whose SDL has no SDL_SetTimer (the browser's) puts
// its own timer here before the music starts, and no reset puts the default back.
using vek_timer_callback = std::uint32_t (*)(std::uint32_t interval);
extern int (*vek_set_timer)(std::uint32_t interval, vek_timer_callback callback);

// Mixes n samples of the running tick into out, 16-bit when sixteen is nonzero; the
// sound mixer's mono entry point unless replaced (by tests, to watch the tick slices).
extern void (*vek_mix_slice)(std::uint8_t* out, std::int32_t n, std::int32_t sixteen);

// Device menu: prints an empty line, reads one word from standard input and registers
// the device its first character names. Returns 1 when a device was started.
std::int32_t vek_init();
// Registers and starts the device of a menu answer: '0' no sound, '1' 22050 Hz 8-bit,
// '2' 44100 Hz 16-bit. False for any other answer or when SDL audio fails to open.
[[nodiscard]] bool vek_open_device(char choice);
// Music without an output device, for programs that pull the audio themselves through
// mix_newhand: the mixer at rate (44100 Hz 16-bit, or 22050 Hz 8-bit), main volume
// VEK_START_MAINVOLUME. It cannot fail.
void vek_open_pulled(std::int32_t rate);
// The registered device's start, the same for every device: the mixer's controls,
// the main volume VEK_START_MAINVOLUME, the device's own start.
void vek_start_device();
// Loads the module of size bytes, which lies at the start of a block of block_size bytes
// that the mixer may read, and puts the player at the song's start. Returns 1, or 0 when
// the loader rejects the module (pt_errorstr says why).
std::int32_t vek_get(std::uint8_t* module, std::size_t size, std::size_t block_size);
// vek_get for the layers above: true when the module was taken.
[[nodiscard]] inline bool vek_load(std::uint8_t* module, std::size_t size, std::size_t block_size)
{
    return vek_get(module, size, block_size) != 0;
}
// Starts the music clock at screen_hz ticks a second: the device's callback or the timer.
// False with SDL's error when the timer cannot start (its thread cannot be made).
bool vek_start(std::int32_t screen_hz);
// Starts the music clock with no device: a tick passes only as mix_newhand is pulled.
void vek_start_pulled(std::int32_t screen_hz);
// What every start of the clock sets: the tick rate, the timer period, nothing carried.
void vek_start_clock(std::int32_t screen_hz);
// The three steps above in one: opens the device-less mixer at rate, loads the module and
// starts the clock at screen_hz. True when the module was accepted; the clock starts only then.
[[nodiscard]] bool vek_play_pulled(std::uint8_t* module, std::size_t size, std::size_t block_size,
                                   std::int32_t rate, std::int32_t screen_hz);
// The device choice, the clock, the callback table and the trigger ages as at program
// start.
void vek_reset();
// The show's part of the module's state (the tick's rest and the trigger ages) as one
// region, for a snapshot of the show; the device choice, the clock and the callback table
// are the host's.
void vek_regions(state_region region);
// Order position x 100 + row.
std::int32_t vek_position();
// Ticks since vek_start by the wall clock. Not called by the demo (it keeps its own frame
// clock); part of the music interface, tested.
std::int32_t vek_time();
// The main volume the device starts at: one step above the mixer's unity (sound/sd_mix.h).
constexpr std::int32_t VEK_START_MAINVOLUME = MIX_MAINVOLUME_UNITY + 1;

// Main volume volume x 63 (unity), truncated. Nothing in the demo calls it; it stays as
// part of the music interface, tested.
void vek_set_mastervolume(double volume);
// The record of the ticks mixed for an output device, so that a reader can tell what was
// playing at a sample of the device's stream once it is heard. Written on the audio
// thread, read on any other; a reader looks back at most VEK_RECORD_TICKS ticks (about
// ten seconds), far more than any device holds queued.
constexpr int VEK_RECORD_TICKS = 512;
// One entry: from its sample of the device's stream on, the music plays the tick of music
// time ms (ticks since the song's first row x 20 ms; a jump sets it), and reads position.
struct vek_tick_mark {
    std::int64_t sample;
    std::int32_t ms;
    std::int32_t position;
};
// The next call of mix_newhand fills the device's stream from its sample first: its ticks
// (and the rest of a tick carried into it) go into the record. A call not announced so,
// a pull for offline playing, records nothing.
void vek_record_next(std::int64_t first);
// The tick that plays at sample of the device's stream; false when the record holds none
// there (before the first recorded sample, or older than the record keeps).
[[nodiscard]] bool vek_record_find(std::int64_t sample, vek_tick_mark& mark);
// The music was put at music time ms (a jump): the tick begun last plays ms.
void vek_record_moved(std::int32_t ms);
// Stops the clock and shuts the device down. Not called by the demo, which ends with
// SDL_Quit; part of the music interface, tested.
void vek_close();
// Records a callback; returns its handle, or 0 when the table is full. Nothing calls the
// recorded callbacks and the demo records none; part of the music interface, tested.
std::int32_t vek_set_callback(void (*callback)());
// The no-sound clock: one tick a timer period.
std::uint32_t timeri(std::uint32_t interval);
// The audio callback: ticks and mixes len bytes, split at tick boundaries. userdata is
// not used: it is there because SDL's audio callbacks take one.
void mix_newhand(void* userdata, std::uint8_t* stream, int len);
// One tick of the song and the trigger ages.
void vek_tick();
// One tick of the music as the open device plays it, its sound dropped: with an output
// device (or the device-less mixer), the audio callback pulled for one tick's bytes in the
// device's format, the first pull after the clock's start of no bytes, which begins the
// first tick as the device's first callback does; with no sound, one timer tick.
void vek_play_tick();

// The sync functions: conditions on what the music is playing. The scene script follows
// the position instead and calls none of them; they stay as part of the music interface,
// tested.

// Inclusive bounds; a negative hi lets every value pass.
struct sync_range {
    std::int32_t lo;
    std::int32_t hi;
};

// A condition on one channel's state in the current row.
struct ehto {
    sync_range channel_range;
    sync_range sample_range;
    sync_range spare_range;    // not consulted
    sync_range command_range;
    sync_range param_range;
    sync_range songpos_range;
    std::uint32_t row_divisor; // at least 1
    sync_range row_range;      // row modulo row_divisor
    sync_range tick_range;
};

// Ticks since a note last triggered each sample number; 999999 at start. A member of the
// module's one state struct.
extern std::int32_t (&aikaa_siita_kun_viimeksi_tavattu)[32];

std::int32_t inrange(std::int32_t value, sync_range range);
// 1 when some channel meets every bound of the condition.
std::int32_t ehto_toteutuu(const ehto* condition);
// Ages the samples one tick; a note triggered on this row start sets its sample's age to 0.
void update_sample_trig_times();
