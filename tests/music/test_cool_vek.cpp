// The music interface: tick boundaries and carries of the audio clock, the position,
// the callback table, and the sync functions on small songs stepped tick by tick.
#include "core/reset.h"
#include "music/cool_vek.h"
#include "sound/sd_dsp16.h"
#include "tests/music/module_fixture.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include "tests/support/print.h"

#include <atomic>
#include <cstdio>
#include <limits>
#include <thread>
#include <utility>
#include <unistd.h>

using namespace fixture;

namespace {

struct slice {
    std::int32_t at;      // first sample of the slice in the buffer
    std::int32_t n;
    int ticks_before;     // ticks run so far in the callback
    bool operator==(const slice&) const = default;
};

std::vector<slice> slices;
std::uint8_t* slice_base;

// A four-channel song whose ticks the recording device counts (one select of
// channel 0 a tick), with the mixer replaced by a recorder of slices.
class AudioClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_mix = vek_mix_slice;
        vek_mix_slice = [](std::uint8_t* out, std::int32_t n, std::int32_t sixteen) {
            int ticks = 0;
            for (const device_call& c : calls)
                ticks += c.op == 'c' && c.arg == 0;
            slices.push_back({static_cast<std::int32_t>((out - slice_base) / (sixteen ? 2 : 1)), n, ticks});
        };
    }
    void TearDown() override
    {
        vek_mix_slice = saved_mix;
        demo_reset();
    }
    // The music interface as a program that pulls the audio opens it, at rate, with a
    // small song on the recording device whose ticks the slices count; the clock runs at
    // hz unless it is 0.
    void open(std::int32_t rate, std::int32_t hz)
    {
        demo_reset();
        vek_open_pulled(rate);
        install_recording_device();
        song = std::make_unique<loaded_module>(module_file{});
        if (hz)
            vek_start_pulled(hz);
    }
    // Runs one callback of n samples; returns the samples at which ticks started.
    std::vector<std::int32_t> callback(std::int32_t n)
    {
        buffer.assign(static_cast<std::size_t>(n) * 2, 0);
        slice_base = buffer.data();
        slices.clear();
        calls.clear();
        mix_newhand(nullptr, buffer.data(), laite == 2 ? 2 * n : n);
        std::vector<std::int32_t> starts;
        int ticks = 0;
        std::int32_t mixed = 0;
        for (const slice& s : slices) {
            if (s.ticks_before > ticks)
                starts.push_back(s.at);
            ticks = s.ticks_before;
            EXPECT_EQ(s.at, mixed);
            mixed += s.n;
        }
        EXPECT_EQ(mixed, n);
        return starts;
    }
    std::unique_ptr<loaded_module> song;
    std::vector<std::uint8_t> buffer;
    void (*saved_mix)(std::uint8_t*, std::int32_t, std::int32_t);
};

TEST_F(AudioClock, CarriesTheTickRestAt44100)
{
    open(44100, 50);
    EXPECT_EQ(callback(2048), (std::vector<std::int32_t>{0, 882, 1764}));
    EXPECT_EQ(luku, 598);
    EXPECT_EQ(callback(2048), (std::vector<std::int32_t>{598, 1480}));
    EXPECT_EQ(luku, 314);
    EXPECT_EQ(callback(2048), (std::vector<std::int32_t>{314, 1196}));
    EXPECT_EQ(luku, 30);
}

TEST_F(AudioClock, CarriesTheTickRestAt22050)
{
    open(22050, 50);
    EXPECT_EQ(callback(2048), (std::vector<std::int32_t>{0, 441, 882, 1323, 1764}));
    EXPECT_EQ(luku, 157);
}

TEST_F(AudioClock, BufferEndingOnATickStartsTheNextTickWithNothingMixed)
{
    open(44100, 50);
    EXPECT_EQ(callback(1764), (std::vector<std::int32_t>{0, 882, 1764}));
    EXPECT_EQ(slices.back(), (slice{1764, 0, 3}));
    EXPECT_EQ(luku, 882);
    EXPECT_EQ(callback(882), (std::vector<std::int32_t>{882}));
    EXPECT_EQ(luku, 882);
}

TEST_F(AudioClock, SixtyTicksASecond)
{
    open(44100, 60);
    EXPECT_EQ(callback(2048), (std::vector<std::int32_t>{0, 735, 1470}));
    EXPECT_EQ(luku, 157);
    open(22050, 60);
    EXPECT_EQ(callback(2048), (std::vector<std::int32_t>{0, 367, 734, 1101, 1468, 1835}));
    EXPECT_EQ(luku, 367 - 213);
}

TEST_F(AudioClock, BuffersShorterThanTheCarryTakeWhatFits)
{
    open(44100, 50);
    EXPECT_EQ(callback(100), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(luku, 782);
    EXPECT_EQ(callback(700), (std::vector<std::int32_t>{}));
    EXPECT_EQ(luku, 82);
    EXPECT_EQ(callback(82), (std::vector<std::int32_t>{82}));
    EXPECT_EQ(luku, 882);
}

// A callback that the device's side announces records where each tick it mixes begins
// in the device's stream, with its music time and the position after it: a tick carried
// into the next callback is found from either; a pull not announced records nothing; a
// jump sets the music time of the tick in progress.
TEST_F(AudioClock, RecordsWhereEachMixedTickBeginsInTheDevicesStream)
{
    open(44100, 50);
    vek_tick_mark m{};
    EXPECT_FALSE(vek_record_find(0, m));
    vek_record_next(10000);
    callback(2048);   // ticks at 0, 882, 1764; 598 carried
    vek_record_next(12048);
    callback(2048);   // the carry, then ticks at 598 and 1480
    struct find_case {
        const char* name;
        std::int64_t sample;
        std::int64_t begins;
        std::int32_t ms;
    };
    const find_case cases[] = {
        {"FirstSample", 10000, 10000, 0},
        {"SecondTick", 10881 + 1, 10882, 20},
        {"CarriedTickInItsFirstCallback", 12047, 11764, 40},
        {"CarriedTickInTheNext", 12645, 11764, 40},
        {"TickBegunInTheNext", 12646, 12646, 60},
        {"PastTheLastTickBegun", 99999, 13528, 80},
    };
    for (const find_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(vek_record_find(c.sample, m));
        EXPECT_EQ(m.sample, c.begins);
        EXPECT_EQ(m.ms, c.ms);
    }
    EXPECT_FALSE(vek_record_find(9999, m));
    // The position after the tick: the song's first row until its sixth tick (speed 6).
    ASSERT_TRUE(vek_record_find(10000, m));
    EXPECT_EQ(m.position, 0);

    vek_play_tick();   // a pull: mixes the carried rest, begins a tick at music time 100
    callback(2048);
    ASSERT_TRUE(vek_record_find(99999, m));
    EXPECT_EQ(m.sample, 13528);
    vek_record_moved(5000);
    vek_record_next(20000);
    callback(2048);
    ASSERT_TRUE(vek_record_find(20000, m));
    EXPECT_EQ(m.ms, 5000);
    EXPECT_LT(m.sample, 20000);   // begun before the callback, by the jump
    ASSERT_TRUE(vek_record_find(99999, m));
    EXPECT_GT(m.ms, 5000);
}

// The audio thread writes the record while the main thread searches it. A reader that
// searches it while the writer fills it ten thousand times over, keeping to its oldest
// marks, the slots written next, finds each tick whole, as it was recorded (its sample,
// music time and position of one tick), or nothing: never one tick's sample with
// another's time.
TEST_F(AudioClock, RecordIsReadWholeWhileTheAudioThreadFillsItOver)
{
    open(44100, 50);
    vek_mix_slice = [](std::uint8_t*, std::int32_t, std::int32_t) {};
    constexpr std::int64_t FIRST = 1000000;
    constexpr std::int32_t TICK = vek_tick_samples(44100);
    // About 3.3 marks a buffer: its ticks and the one carried into it. A device that does
    // nothing, so that the writer does little else than write the record.
    constexpr int BUFFER = 2048;
    sd_selectchannel = [](std::int32_t n) { return n; };
    std::atomic<bool> reading{false};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!reading.load())
            std::this_thread::yield();
        std::vector<std::uint8_t> out(2 * BUFFER);
        for (std::int64_t from = FIRST; from < FIRST + std::int64_t{BUFFER} * 10000 * VEK_RECORD_TICKS / 3;
             from += BUFFER) {
            vek_record_next(from);
            mix_newhand(nullptr, out.data(), 2 * BUFFER);
            calls.clear();
        }
        done.store(true);
    });
    // Ticks run on from the first sample, six to a row of the fixture's one pattern.
    int found = 0;
    int torn = 0;
    const auto whole = [&](const vek_tick_mark& m) {
        found++;
        const std::int32_t tick = m.ms / 20;
        torn += m.sample != FIRST + std::int64_t{tick} * TICK || m.position != tick / 6 % 64;
    };
    std::int64_t newest = FIRST;
    std::int64_t back = 0;   // how far back the record reaches, as last seen
    reading.store(true);
    while (!done.load()) {
        vek_tick_mark m{};
        if (vek_record_find(std::numeric_limits<std::int64_t>::max(), m)) {
            whole(m);
            newest = m.sample;
        }
        if (vek_record_find(newest - back, m)) {
            whole(m);
            back += TICK;
        } else if (back >= TICK) {
            back -= TICK;
        }
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << found;
    // Filled: it keeps its last 512 marks, about 357 ticks.
    vek_tick_mark m{};
    ASSERT_TRUE(vek_record_find(std::numeric_limits<std::int64_t>::max(), m));
    whole(m);
    const std::int64_t last = m.sample;
    ASSERT_TRUE(vek_record_find(last - 300 * TICK, m));
    whole(m);
    EXPECT_FALSE(vek_record_find(last - 400 * TICK, m));
    EXPECT_EQ(torn, 0);
}

TEST_F(AudioClock, OtherDevicesAndAnUnstartedClockMixNothing)
{
    // The no-sound device: its clock is the timer, and the callback does nothing.
    open(44100, 0);
    ASSERT_TRUE(vek_open_device('0'));
    install_recording_device();
    vek_start_pulled(50);
    slices.clear();
    buffer.assign(64, 7);
    mix_newhand(nullptr, buffer.data(), 64);
    EXPECT_TRUE(slices.empty());
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(64, 7));
    // Before the clock starts the device hears silence and the song stands still.
    for (std::int32_t rate : {22050, 44100}) {
        open(rate, 0);
        buffer.assign(64, 7);
        calls.clear();
        mix_newhand(nullptr, buffer.data(), 64);
        EXPECT_EQ(buffer, std::vector<std::uint8_t>(64, rate == 22050 ? 128 : 0));
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(vek_position(), -37);
    }
}

// The no-sound clock on a simulated SDL timer: a period of 20 ms at 50 ticks a second,
// one tick a call, so a simulated second holds 50 ticks.
TEST_F(AudioClock, NoSoundTimerTicksFiftyTimesASimulatedSecond)
{
    open(44100, 0);
    ASSERT_TRUE(vek_open_device('0'));
    install_recording_device();
    vek_start_pulled(50);
    EXPECT_EQ(jacaja, 20);
    calls.clear();
    int fired = 0;
    for (std::uint32_t ms = jacaja; ms <= 1000; ms += timeri(static_cast<std::uint32_t>(jacaja)))
        fired++;
    int ticks = 0;
    for (const device_call& c : calls)
        ticks += c.op == 'c' && c.arg == 0;
    EXPECT_EQ(fired, 50);
    EXPECT_EQ(ticks, 50);
}

// Without sound the clock runs on the host's timer: started every 20 ms with timeri by
// vek_start, stopped by vek_close, and SDL's timer is never asked for.
TEST(MusicInterface, NoSoundClockRunsOnTheHostsTimer)
{
    struct timer_call {
        std::uint32_t interval;
        vek_timer_callback callback;
        bool operator==(const timer_call&) const = default;
    };
    static std::vector<timer_call> timer_calls;
    timer_calls.clear();
    const auto saved = vek_set_timer;
    vek_set_timer = [](std::uint32_t interval, vek_timer_callback callback) {
        timer_calls.push_back({interval, callback});
        return 0;
    };
    const bool timer_was_up = SDL_WasInit(SDL_INIT_TIMER) != 0;
    demo_reset();
    ASSERT_EQ(vek_open_device('0'), 1);
    vek_start(50);
    EXPECT_EQ(timer_calls, (std::vector<timer_call>{{20, timeri}}));
    vek_close();
    EXPECT_EQ(timer_calls, (std::vector<timer_call>{{20, timeri}, {0, nullptr}}));
    if (!timer_was_up)
        SDL_QuitSubSystem(SDL_INIT_TIMER);
    vek_set_timer = saved;
    demo_reset();
}

TEST(MusicPosition, ReadsMinus37BeforeTheFirstTickAndZeroAfterAFailedLoad)
{
    install_recording_device();
    module_file m("M.K.", 4, 4);
    m.song({0, 1, 2, 3});
    std::size_t size = 0;
    std::vector<std::uint8_t> data = m.bytes(&size);
    ASSERT_EQ(vek_get(data.data(), size, data.size()), 1);
    EXPECT_EQ(vek_position(), -37);
    pt_play();
    EXPECT_EQ(vek_position(), 0);
    pt_set_position(3, 17);
    EXPECT_EQ(vek_position(), 317);

    module_file bad("NONE");
    data = bad.bytes(&size);
    EXPECT_EQ(vek_get(data.data(), size, data.size()), 0);
    EXPECT_EQ(vek_position(), 0);
}

// Without sound the timer thread plays the ticks while the main thread reads the
// position. A song whose every row breaks to the next order position (a row a tick)
// holds, between ticks, only positions of row 63; a reader that reads the position all
// the while the timer thread plays it through many times sees only those: never a new
// order position with the old row, nor a row the tick has not finished with.
TEST_F(AudioClock, PositionIsReadWholeWhileTheTimerThreadPlays)
{
    open(44100, 0);
    ASSERT_TRUE(vek_open_device('0'));
    install_recording_device();
    module_file m("M.K.", 4, 1);
    m.cell(0, 0, 0, 0, 0, 15, 1);    // F01: a row a tick
    m.cell(0, 0, 3, 0, 0, 13, 0);    // D00 on the last channel: the next position's row 0
    m.song(std::vector<int>(100, 0));
    song = std::make_unique<loaded_module>(m);
    vek_start_pulled(50);
    std::atomic<bool> reading{false};
    std::atomic<bool> done{false};
    std::thread timer([&] {
        while (!reading.load())
            std::this_thread::yield();
        for (int tick = 0; tick < 200000; tick++) {
            timeri(20);
            calls.clear();
        }
        done.store(true);
    });
    int reads = 0;
    int halves = 0;
    std::int32_t half = 0;
    reading.store(true);
    while (!done.load()) {
        const std::int32_t p = vek_position();
        reads++;
        if (p != VEK_POSITION_BEFORE_START && (p < 0 || p % 100 != 63)) {
            halves++;
            half = p;
        }
    }
    timer.join();
    EXPECT_EQ(halves, 0) << "of " << reads << " reads, e.g. " << half;
    EXPECT_EQ(vek_position(), 9963);   // the last tick entered the last position
}

TEST(MusicInterface, CallbackHandlesCountUpUntilTheTableIsFull)
{
    vek_reset();
    void (*cb)() = [] {};
    std::int32_t first = vek_set_callback(cb);
    EXPECT_GE(first, 1);
    for (int i = 1; i < 1024; i++)
        EXPECT_EQ(vek_set_callback(cb), first + i);
    EXPECT_EQ(vek_set_callback(cb), 0);
}

TEST(MusicInterface, DeviceAnswersChooseTheDevice)
{
    install_recording_device();
    laite = 7;
    EXPECT_EQ(vek_open_device('x'), 0);
    EXPECT_EQ(laite, 7);
    EXPECT_EQ(vek_open_device('0'), 1);
    EXPECT_EQ(laite, 0);
    EXPECT_STREQ(sd_devicename, "Super Tovu NoSound Device 2.0c");

    // '1' and '2' open SDL audio at their rate, fed by the music's own audio callback.
    static SDL_AudioSpec asked;
    dsp16_openaudio = [](SDL_AudioSpec* desired, SDL_AudioSpec*) {
        asked = *desired;
        return 0;
    };
    for (const auto& [answer, rate] : {std::pair{'1', 22050}, std::pair{'2', 44100}}) {
        asked = SDL_AudioSpec{};
        EXPECT_EQ(vek_open_device(answer), 1);
        EXPECT_EQ(laite, answer - '0');
        EXPECT_EQ(asked.freq, rate);
        EXPECT_EQ(asked.callback, &mix_newhand);
    }
    dsp16_openaudio = SDL_OpenAudio;
    demo_reset();
}

// The menu reads one word a call; only its first character counts.
TEST(MusicInterface, MenuWordChoosesByItsFirstCharacter)
{
    char path[] = "/tmp/vek_menu_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char answers[] = "x0\n0abc\n";
    ASSERT_EQ(write(fd, answers, sizeof answers - 1), static_cast<ssize_t>(sizeof answers - 1));
    close(fd);
    const int host_stdin = dup(0);   // put back at the end: the test binary's own input
    ASSERT_NE(std::freopen(path, "r", stdin), nullptr);
    std::remove(path);
    sd_selectchannel = nullptr;
    sd_init = nullptr;
    laite = 7;
    EXPECT_EQ(vek_init(), 0);
    EXPECT_EQ(laite, 7);
    EXPECT_EQ(sd_selectchannel, nullptr);
    EXPECT_EQ(sd_init, nullptr);
    EXPECT_EQ(vek_init(), 1);
    EXPECT_EQ(laite, 0);
    EXPECT_NE(sd_selectchannel, nullptr);
    EXPECT_EQ(vek_init(), 0);   // end of input
    ASSERT_EQ(dup2(host_stdin, 0), 0);
    close(host_stdin);
    clearerr(stdin);
}

// With sound, closing stops the device and then shuts it down; the table stays.
TEST(MusicInterface, CloseStopsThenShutsTheSoundDeviceDown)
{
    for (std::int32_t device : {1, 2}) {
        install_recording_device();
        sd_stop = [] { calls.push_back({'S', 0}); return 0; };
        sd_shutdown = [] { calls.push_back({'D', 0}); return 0; };
        laite = device;
        vek_close();
        EXPECT_EQ(calls, (std::vector<device_call>{{'S', 0}, {'D', 0}})) << "device " << device;
        EXPECT_NE(sd_stop, nullptr);
    }
    demo_reset();
}

// The volume factor scales 63 and truncates.
TEST(MusicInterface, MasterVolumeIsTheFactorTimes63Truncated)
{
    install_recording_device();
    for (double v : {1.0, 4.0, 0.999, 0.5, 0.0})
        vek_set_mastervolume(v);
    EXPECT_EQ(calls, (std::vector<device_call>{{'m', 63}, {'m', 252}, {'m', 62}, {'m', 31}, {'m', 0}}));
}

struct range_case {
    sync_range r;
    std::int32_t value;
    std::int32_t in;
};
std::ostream& operator<<(std::ostream& o, const range_case& c)
{
    return o << c.value << " in " << c.r.lo << " to " << c.r.hi;
}

class SyncRange : public ::testing::TestWithParam<range_case> {};

TEST_P(SyncRange, Bounds)
{
    EXPECT_EQ(inrange(GetParam().value, GetParam().r), GetParam().in);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SyncRange,
    ::testing::Values(range_case{{5, -1}, -100000, 1}, range_case{{5, -1}, 4, 1},
                      range_case{{7, 3}, 5, 0}, range_case{{7, 3}, 7, 0}, range_case{{0, 0}, 0, 1},
                      range_case{{0, 0}, 1, 0}, range_case{{0, 0}, -1, 0},
                      range_case{{-3, 2}, -3, 1}, range_case{{-3, 2}, 3, 0}), printed_name{});

constexpr sync_range ANY{0, -1};

ehto open_condition()
{
    return ehto{ANY, ANY, ANY, ANY, ANY, ANY, 1, ANY, ANY};
}

class Sync : public ::testing::Test {
protected:
    // Every sample's trigger age starts at 999999, untouched.
    void SetUp() override
    {
        vek_reset();
        install_recording_device();
    }
    void load(const module_file& m) { song = std::make_unique<loaded_module>(m); }
    std::unique_ptr<loaded_module> song;
};

TEST_F(Sync, RowDivisorHoldsOnTheFirstTickOfEveryFourthRow)
{
    module_file m("M.K.", 4, 2);
    m.song({0, 1});
    m.cell(0, 0, 0, 0, 0, 0xF, 2);
    load(m);
    ehto e = open_condition();
    e.row_divisor = 4;
    e.row_range = {0, 0};
    e.tick_range = {0, 0};
    // Two ticks a row: rows 0, 4, 8, ... start on ticks 0, 8, 16, ... of either pattern.
    for (int t = 0; t < 2 * 64 * 2; t++) {
        pt_play();
        EXPECT_EQ(ehto_toteutuu(&e), t % 8 == 0 ? 1 : 0) << "tick " << t;
    }
}

TEST_F(Sync, CommandAndParameterRangesFindANoteCut)
{
    module_file m;
    m.cell(0, 0, 0, 0, 0, 0xF, 3);
    m.cell(0, 2, 3, 1, 428, 0xE, 0xC1);
    m.cell(0, 3, 2, 1, 428, 0xE, 0xD1);
    m.sample(1, 32);
    load(m);
    ehto e = open_condition();
    e.command_range = {14, 14};
    e.param_range = {0xC0, 0xCF};
    // Three ticks a row: the cut's row 2 lasts ticks 6 to 8.
    for (int t = 0; t < 15; t++) {
        pt_play();
        EXPECT_EQ(ehto_toteutuu(&e), t >= 6 && t <= 8 ? 1 : 0) << "tick " << t;
    }
    // Channel, sample and position ranges narrow it further.
    pt_init();
    for (int t = 0; t < 7; t++)
        pt_play();
    ASSERT_EQ(pt_rowcount.load(), 2);
    e.channel_range = {0, 2};
    EXPECT_EQ(ehto_toteutuu(&e), 0);
    e.channel_range = {3, 3};
    e.sample_range = {1, 1};
    e.songpos_range = {0, 0};
    EXPECT_EQ(ehto_toteutuu(&e), 1);
    e.songpos_range = {1, 5};
    EXPECT_EQ(ehto_toteutuu(&e), 0);
}

TEST_F(Sync, TriggerAges)
{
    module_file m;
    m.cell(0, 0, 0, 0, 0, 0xF, 3);
    m.cell(0, 0, 1, 1, 428, 0, 0);       // row 0: sample 1 triggers
    m.cell(0, 1, 1, 2, 428, 3, 0x10);    // row 1: sample 2 under portamento: no trigger
    m.cell(0, 1, 2, 3, 428, 5, 0x00);    // and sample 3 under 5: no trigger
    m.cell(0, 2, 1, 4, 428, 0xE, 0xD2);  // row 2: delayed note counts on the row start
    m.cell(0, 3, 1, 0, 428, 0xE, 0x91);  // row 3: note without sample number, retriggered
    m.cell(0, 4, 1, 5, 428, 0xE, 0xE1);  // row 4: pattern delay of one row
    for (int s = 1; s <= 5; s++)
        m.sample(s, 32);
    load(m);
    auto& age = aikaa_siita_kun_viimeksi_tavattu;
    auto tick = [] { vek_tick(); };
    constexpr std::int32_t NEVER = 999999;

    tick();
    EXPECT_EQ(age[1], 0);
    EXPECT_EQ(age[30], NEVER + 1);
    tick();
    tick();
    EXPECT_EQ(age[1], 2);
    tick();   // row 1
    EXPECT_EQ(age[2], NEVER + 4);
    EXPECT_EQ(age[3], NEVER + 4);
    tick();
    tick();
    tick();   // row 2
    EXPECT_EQ(age[4], 0);
    tick();
    tick();   // the note sounds now; the age runs on
    EXPECT_EQ(age[4], 2);
    // Number 0 (no sample) has not counted on rows 0 to 2: its cells there have no note.
    EXPECT_EQ(age[0], NEVER + 9);
    tick();   // row 3: the note without a sample number counts for number 0
    EXPECT_EQ(age[0], 0);
    tick();   // retriggers do not count
    tick();
    EXPECT_EQ(age[0], 2);
    tick();   // row 4 with the pattern delay
    EXPECT_EQ(age[5], 0);
    tick();
    tick();
    EXPECT_EQ(age[5], 2);
    tick();   // the delayed row start counts again
    EXPECT_EQ(pt_vbcount, 0u);
    EXPECT_EQ(pt_rowcount.load(), 4);
    EXPECT_EQ(age[5], 0);
    EXPECT_EQ(age[30], NEVER + 16);
}

TEST_F(Sync, SpeedZeroKeepsTheAgeAtZero)
{
    module_file m;
    m.cell(0, 0, 0, 1, 428, 0xF, 0);
    m.sample(1, 32);
    load(m);
    for (int t = 0; t < 5; t++) {
        vek_tick();
        EXPECT_EQ(aikaa_siita_kun_viimeksi_tavattu[1], 0);
    }
}

}  // namespace
