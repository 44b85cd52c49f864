// The live controls on the simulated clock: a start anywhere, jumps by key and by request,
// pause and resume, and the loop, each checked against one run of the whole show from the
// start: every frame drawn after a jump or a pause is the frame the show from the start
// draws at the same frame time, and every sample heard is its sample at the same index.
#include "base/stop.h"
#include "core/canvas.h"
#include "core/controls.h"
#include "core/landings.h"
#include "core/offline.h"
#include "core/reset.h"
#include "core/scene.h"

#include "tests/support/files.h"
#include "tests/support/picture.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct drawn_frame {
    std::int32_t position;
    std::uint64_t digest;   // FNV-1a of the grey picture
};

// The show from the start: every drawn frame by its frame time, and the whole soundtrack.
struct reference_show {
    std::map<std::int32_t, drawn_frame> frames;
    std::vector<std::int16_t> sound;
};
reference_show ref;

// What one run with the controls did.
struct watched_run {
    std::vector<std::pair<std::int32_t, drawn_frame>> frames;   // by frame time, in order
    std::int64_t samples = 0;            // samples delivered
    std::int64_t wrong_samples = 0;      // of which differ from the reference at their index
    std::int64_t first_sample = -1;      // index of the first delivered sample
    std::vector<SDL_Event> keys;         // waiting to be delivered at the next poll
    bool (*script)(const offline_frame& f) = nullptr;   // per presentation; false ends the run
};
watched_run run;

bool record_reference(const offline_frame& f)
{
    if (f.drawn)
        ref.frames[f.frametime] = {f.position, picture_digest(f.pixels)};
    return true;
}

void record_reference_sound(const std::int16_t* s, std::int32_t n, std::int64_t first)
{
    if (ref.sound.size() < static_cast<std::size_t>(first + n))
        ref.sound.resize(static_cast<std::size_t>(first + n));
    std::copy(s, s + n, ref.sound.begin() + first);
}

bool watch_frame(const offline_frame& f)
{
    if (f.drawn)
        run.frames.push_back({f.frametime, {f.position, picture_digest(f.pixels)}});
    return run.script(f);
}

void watch_sound(const std::int16_t* s, std::int32_t n, std::int64_t first)
{
    if (run.first_sample < 0)
        run.first_sample = first;
    for (std::int32_t i = 0; i < n; i++) {
        const auto at = static_cast<std::size_t>(first + i);
        if (at >= ref.sound.size() || ref.sound[at] != s[i])
            run.wrong_samples++;
    }
    run.samples += n;
}

bool scripted_key(SDL_Event* e)
{
    if (run.keys.empty())
        return false;
    *e = run.keys.front();
    run.keys.erase(run.keys.begin());
    return true;
}

void press(SDLKey key)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    run.keys.push_back(e);
}

// The first frame time at which the show from the start draws at or after position.
std::int32_t reference_landing(std::int32_t position)
{
    for (const auto& [t, f] : ref.frames)
        if (f.position >= position)
            return t;
    return -1;
}

// Who makes the landings: a process of their own while the show starts (the desktop's
// way), or this one before the start (the page's).
enum class maker { apart, before };

// Runs the show with the controls armed and the options given, watched by script.
void watch(bool (*script)(const offline_frame&), std::int32_t start = -1, bool loop = false,
           maker made = maker::apart)
{
    demo_reset();
    run = watched_run{};
    run.script = script;
    controls_options.enabled = true;
    controls_options.start = start;
    controls_options.loop = loop;
    controls_options.make_apart = made == maker::apart;
    offline_hooks hooks{watch_frame, watch_sound, nullptr};
    hooks.event = scripted_key;
    EXPECT_EQ(offline_run(hooks, "controls-test"), 0);
}

// Every drawn frame of the run is the reference's at its frame time.
void expect_frames_as_from_the_start()
{
    for (const auto& [t, f] : run.frames) {
        SCOPED_TRACE("frame time " + std::to_string(t) + ", position " + std::to_string(f.position));
        auto r = ref.frames.find(t);
        ASSERT_NE(r, ref.frames.end());
        ASSERT_EQ(f.position, r->second.position);
        ASSERT_EQ(f.digest, r->second.digest);
    }
    EXPECT_EQ(run.wrong_samples, 0);
}

class Controls : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        old_dir = fs::current_path();
        fs::current_path(DEMO_BINARY_DIR);   // the demo reads data/ below it
        demo_reset();
        ref = reference_show{};
        ASSERT_EQ(offline_run({record_reference, record_reference_sound, nullptr}, "controls-test"), 0);
    }
    static void TearDownTestSuite()
    {
        demo_reset();
        fs::current_path(old_dir);
    }
    void TearDown() override { demo_reset(); }
    static fs::path old_dir;
};
fs::path Controls::old_dir;

// A stop signal while the controls make their snapshots ends the arming at once, instead
// of after a run of the whole show: the frame being drawn when it came is the last one
// drawn at all.
int video_draws;
void draw_video_then_stop(std::uint8_t* canvas, std::int32_t video, std::int32_t bounce, std::int32_t trigger,
                          std::int32_t steps)
{
    scene_real_calls.draw_video(canvas, video, bounce, trigger, steps);
    if (++video_draws == 1)
        stop_requested = SIGTERM;
}

TEST_F(Controls, StopSignalWhileArmingEndsAtOnce)
{
    video_draws = 0;
    const scene_call_table saved = scene_calls;
    scene_calls.draw_video = draw_video_then_stop;
    watch([](const offline_frame&) { return true; }, -1, false, maker::before);
    scene_calls = saved;
    EXPECT_EQ(video_draws, 1);
    EXPECT_TRUE(run.frames.empty());
}

// A start and a jump land alike: the table's positions as --start, each run ending after
// a few frames. One test goes through the whole table, so that the show from the start,
// the reference, is run once for all the cases rather than once for each.
struct start_case {
    const char* name;
    std::int32_t position;
};
const start_case START_CASES[] = {
    {"FirstRow", 0},
    {"PunchScene", scenes[1].first},
    {"EngineScene", scenes[2].first},
    {"HandScene", scenes[3].first},
    {"PlasmaScene", scenes[4].first},
    {"BallScene", scenes[5].first},
    {"BlessingScene", scenes[6].first},
    {"GearScene", scenes[7].first},
    {"HammerScene", scenes[8].first},
    {"FinalPicture", scenes[9].first},
    {"EngineWithFireAndBlurCarried", 570},
    {"PlasmaWithFireAndBlurCarried", 1150},
    {"GearsTurningBack", 1740},
    {"FireBeginsInTheEngine", 548},
    {"FireBeginsUnderTheGears", 1801},
    {"RowAboveSixtyThreeIsTheNextOrder", 1270},
    {"RowAboveSixtyThreeBeforeASceneStart", scenes[8].first - 1},
    {"HalfOrderLanding", 1232},
    {"RowBeforeAHalfOrderLanding", 1231},
    {"RowBeforeTheEnd", SCENE_END_POSITION - 1},
};

int frames_wanted;
bool few_frames(const offline_frame&) { return static_cast<int>(run.frames.size()) < frames_wanted; }

TEST_F(Controls, StartsAtEachPositionOfTheTableWithTheShowsFramesAndSound)
{
    for (const start_case& c : START_CASES) {
        SCOPED_TRACE(std::string(c.name) + ": --start " + std::to_string(c.position));
        const std::int32_t p = c.position;
        frames_wanted = 6;
        watch(few_frames, p);
        ASSERT_FALSE(run.frames.empty());
        // The very first drawn frame is the first the show draws at or after p.
        EXPECT_EQ(run.frames.front().first, reference_landing(p));
        EXPECT_GE(run.frames.front().second.position, p);
        // The sound starts at that frame's sample (frame time x 882 samples), not at the
        // beginning; a start at the first row is the beginning itself.
        EXPECT_EQ(run.first_sample, p == 0 ? 0 : std::int64_t{run.frames.front().first} * 882);
        EXPECT_GT(run.samples, 0);
        expect_frames_as_from_the_start();
    }
}

void jump_through(const std::vector<std::int32_t>& targets, maker made, int frames_after);

TEST_F(Controls, EachScenesFirstRowByRequestForwardAndBackAlternated)
{
    std::vector<std::int32_t> order;
    for (int n = 0; n < SCENE_COUNT; n++) {
        order.push_back(scenes[n].first);
        order.push_back(scenes[SCENE_COUNT - 1 - n].first);
    }
    for (maker made : {maker::apart, maker::before}) {
        SCOPED_TRACE(made == maker::apart ? "landings made apart" : "landings made before the start");
        jump_through(order, made, 4);
    }
}

// The run that makes the landings draws only the pictures that reach a later frame; a
// jump to every 16th row of the show, on a landing or between two, still shows the show's
// frames, from the first frame after it on.
TEST_F(Controls, JumpsToEverySixteenthRowLandOnTheShowsFrames)
{
    std::vector<std::int32_t> order;
    for (std::int32_t p = 0; p < SCENE_END_POSITION; p += p % 100 == 48 ? 52 : 16)
        order.push_back(p);
    jump_through(order, maker::apart, 2);
}

// Jumps asked for one after another, each once the one before has landed and
// frames_after frames have been drawn.
void jump_through(const std::vector<std::int32_t>& targets, maker made, int frames_after)
{
    static const std::vector<std::int32_t>* order;
    static int after;
    static std::size_t next;
    static int since_jump;
    static std::vector<std::int32_t> landed;   // frame time of the first frame after each jump
    order = &targets;
    after = frames_after;
    next = 0;
    since_jump = 0;
    landed.clear();
    watch([](const offline_frame& f) {
        // A jump waiting for its landing: the show goes on as it was until it lands.
        if (!f.drawn || controls_jump_pending())
            return true;
        if (++since_jump == 1 && next > 0)
            landed.push_back(f.frametime);
        if (since_jump < after)
            return true;
        if (next == order->size())
            return false;
        controls_jump((*order)[next++]);
        since_jump = 0;
        return true;
    }, -1, false, made);
    ASSERT_EQ(landed.size(), targets.size());
    for (std::size_t i = 0; i < targets.size(); i++)
        EXPECT_EQ(landed[i], reference_landing(targets[i])) << "jump " << i << " to " << targets[i];
    expect_frames_as_from_the_start();
}

// Keys after so many drawn frames (two frame-clock ticks each) and where they land.
struct key_step {
    int wait;
    std::vector<SDLKey> keys;
    std::int32_t lands_at;
};
const std::vector<key_step> KEY_STEPS = {
    {80, {SDLK_RIGHT, SDLK_RIGHT}, 400},   // two scenes on at once
    {80, {SDLK_LEFT}, 400},                // late in a scene: its start
    {80, {SDLK_LEFT, SDLK_LEFT}, 348},     // its start, then the one before
    {10, {SDLK_LEFT}, 0},                  // in a scene's first second: the one before
    {10, {SDLK_RIGHT}, 348},
    {10, {SDLK_END, SDLK_HOME}, 0},        // End is no key of the demo's
};

TEST_F(Controls, KeysJumpByScene)
{
    static std::size_t step;
    static int frames;
    static std::vector<std::int32_t> landed;   // frame time of the first frame after each step
    step = 0;
    frames = 0;
    landed.clear();
    watch([](const offline_frame& f) {
        if (!f.drawn || controls_jump_pending())
            return true;
        if (step > 0 && frames == 0)
            landed.push_back(f.frametime);
        if (++frames < (step < KEY_STEPS.size() ? KEY_STEPS[step].wait : 1))
            return true;
        if (step == KEY_STEPS.size())
            return false;
        for (SDLKey k : KEY_STEPS[step++].keys)
            press(k);
        frames = 0;
        return true;
    });
    ASSERT_EQ(landed.size(), KEY_STEPS.size());
    for (std::size_t i = 0; i < KEY_STEPS.size(); i++)
        EXPECT_EQ(landed[i], reference_landing(KEY_STEPS[i].lands_at)) << "key step " << i;
    expect_frames_as_from_the_start();
}

TEST_F(Controls, PauseStopsPictureAndSoundAndResumesWhereItStopped)
{
    // Paused at pass 1700 (one pass a tick: in the engine scene); Left at pass 1800 and
    // Home at pass 1900 each show the landing frame and stay paused; resumed at pass 2100
    // by request, from the beginning.
    static int passes;
    static std::vector<std::int32_t> drawn_while_paused;   // frame times
    static std::int64_t samples_at_pause, samples_at_resume;
    static std::int32_t position_at_left;
    passes = 0;
    drawn_while_paused.clear();
    watch([](const offline_frame& f) {
        passes++;
        if (passes == 1700) {
            press(SDLK_SPACE);
            samples_at_pause = run.samples;
        }
        if (passes > 1701 && passes < 2101 && f.drawn)
            drawn_while_paused.push_back(f.frametime);
        if (passes == 1800) {
            position_at_left = f.position;
            press(SDLK_LEFT);
        }
        if (passes == 1900)
            press(SDLK_HOME);
        if (passes == 2100) {
            samples_at_resume = run.samples;
            controls_set_pause(false);   // as a page does when its tab shows again
        }
        return passes < 2300;
    });
    // Over 50 ticks into its scene, Left lands on the scene's start; Home on the show's
    // first frame, drawn though the clock stands.
    ASSERT_EQ(drawn_while_paused.size(), 2u);
    EXPECT_EQ(drawn_while_paused[0], reference_landing(scenes[scene_at(position_at_left)].first));
    EXPECT_EQ(drawn_while_paused[1], reference_landing(0));
    // At most the tick in progress when the key came is heard after it.
    EXPECT_LE(samples_at_resume - samples_at_pause, 882);
    // About 100 frames drawn after resuming, all the show's own at their frame times.
    EXPECT_GT(run.frames.size(), 900u);
    EXPECT_GT(run.frames.back().first, drawn_while_paused[1] + 150);
    expect_frames_as_from_the_start();
}

TEST_F(Controls, LoopShowsTheSameShowAgain)
{
    static int passes_through_end;
    static std::int32_t last;
    static std::uint32_t last_ms, held_ms;
    passes_through_end = 0;
    last = -1;
    watch(
        [](const offline_frame& f) {
            if (f.drawn && f.position < last) {
                passes_through_end++;
                held_ms = f.ms - last_ms;
            }
            if (f.drawn) {
                last = f.position;
                last_ms = f.ms;
            }
            // The second time round, a little way in.
            return !(passes_through_end == 1 && f.drawn && f.position >= 400);
        },
        -1, true);
    ASSERT_EQ(passes_through_end, 1);
    // The final picture stood its while, and not much longer, before the first picture again.
    EXPECT_GE(held_ms, CONTROLS_LOOP_HOLD_MS);
    EXPECT_LE(held_ms, CONTROLS_LOOP_HOLD_MS + 200);
    // Every frame of both times round is the show's own: the second time round begins as
    // the first.
    std::size_t second = 0;
    while (second + 1 < run.frames.size() && run.frames[second + 1].first > run.frames[second].first)
        second++;
    second++;
    ASSERT_LT(second, run.frames.size());
    for (std::size_t i = 0; second + i < run.frames.size(); i++) {
        ASSERT_EQ(run.frames[second + i].first, run.frames[i].first);
        ASSERT_EQ(run.frames[second + i].second.digest, run.frames[i].second.digest);
    }
    expect_frames_as_from_the_start();
}

// Each way the landings' own process can fail leaves them to this process, with one line
// on standard error that says why, and a start far into the show still lands exactly. The
// maker is hurt where the run first feeds the fire (position 548): midway, its first
// landings made.
void die_on_fire(std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { raise(SIGKILL); }
void stop_on_fire(std::uint8_t* canvas, std::int32_t time, std::int32_t scale, std::int32_t angle,
                  std::int32_t mode)
{
    stop_requested = SIGTERM;   // as a stop signal sent to the maker alone
    scene_real_calls.filter_kokko(canvas, time, scale, angle, mode);
}
pid_t fork_then(void (*in_child)())
{
    const pid_t pid = fork();
    if (pid == 0)
        in_child();
    return pid;
}
struct maker_failure {
    const char* name;
    landings_system_calls calls;
    bool sigchld_ignored;
};
const maker_failure MAKER_FAILURES[] = {
    {"ForkFailsOnce",
     {mmap, [] { errno = EAGAIN; landings_sys.fork = fork; return pid_t{-1}; }, waitpid}, false},
    {"MapFails",
     {[](void*, std::size_t, int, int, int, off_t) { errno = ENOMEM; return MAP_FAILED; }, fork, waitpid}, false},
    {"MakerKilledBeforeItsFirstLanding", {mmap, [] { return fork_then([] { raise(SIGKILL); }); }, waitpid}, false},
    {"MakerKilledMidway", {mmap, [] { return fork_then([] { scene_calls.filter_kokko = die_on_fire; }); }, waitpid},
     false},
    {"MakerStoppedMidwayBySignal",
     {mmap, [] { return fork_then([] { scene_calls.filter_kokko = stop_on_fire; }); }, waitpid}, false},
    {"MakerKilledMidwayWithSigchldIgnored",
     {mmap, [] { return fork_then([] { scene_calls.filter_kokko = die_on_fire; }); }, waitpid}, true},
};

TEST_F(Controls, EachFailureOfTheLandingsProcessLeavesThemHereAndTheStartLandsExactly)
{
    const std::int32_t start = scenes[8].first;
    for (const maker_failure& c : MAKER_FAILURES) {
        SCOPED_TRACE(c.name);
        const landings_system_calls saved_calls = landings_sys;
        landings_sys = c.calls;
        struct sigaction saved_chld{};
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGCHLD, c.sigchld_ignored ? &ignore : nullptr, &saved_chld);
        // A jump that never lands ends the run, after a while far beyond a making run's.
        static std::chrono::steady_clock::time_point began;
        began = std::chrono::steady_clock::now();
        testing::internal::CaptureStderr();
        watch([](const offline_frame&) {
            return run.frames.size() < 6 && std::chrono::steady_clock::now() - began < std::chrono::seconds(120);
        }, start);
        const std::string err = testing::internal::GetCapturedStderr();
        sigaction(SIGCHLD, &saved_chld, nullptr);
        landings_sys = saved_calls;
        ASSERT_FALSE(run.frames.empty()) << "the start never landed";
        EXPECT_EQ(run.frames.front().first, reference_landing(start));
        expect_frames_as_from_the_start();
        EXPECT_NE(err.find("the jumps' landings are made in this process: "), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// Modules that never reach the show's end: the run that makes the landings stops at its
// bound, the show starts, and a jump far ahead lands where that run could take it instead
// of running on for ever. A copy of the data with the module spoilt, in a folder of its own.
int module_channels(const std::vector<std::uint8_t>& m)
{
    if (m[1081] == 'C' && m[1082] == 'H' && m[1083] == 'N')
        return m[1080] - '0';
    if (m[1082] == 'C' && m[1083] == 'H')
        return (m[1080] - '0') * 10 + (m[1081] - '0');
    return 4;
}

// Speed 0 on the first row, in its last channel (the last speed of a row is the one that
// holds): the rows stop there.
void speed_zero(std::vector<std::uint8_t>& m)
{
    const int channels = module_channels(m);
    const std::size_t cell = 1084 + std::size_t{m[952]} * 64 * channels * 4 + (channels - 1) * 4;
    m[cell + 2] = static_cast<std::uint8_t>((m[cell + 2] & 0xf0) | 0x0f);
    m[cell + 3] = 0;
}

// A song length of 1: the first order, over and over.
void one_order(std::vector<std::uint8_t>& m) { m[950] = 1; }

struct strange_case {
    const char* name;
    void (*spoil)(std::vector<std::uint8_t>& module);
    std::int32_t never_beyond;   // no position the show reaches lies beyond this
};
const strange_case STRANGE_MODULES[] = {
    {"SpeedZero", speed_zero, 0},
    {"SongOfOneOrder", one_order, 63},
};

TEST_F(Controls, ModuleThatNeverReachesTheEndStartsAndJumpsWithoutRunningOn)
{
    const fs::path dir = fs::temp_directory_path() / ("controls-strange-" + std::to_string(getpid()));
    for (const strange_case& c : STRANGE_MODULES) {
        for (maker made : {maker::apart, maker::before}) {
            SCOPED_TRACE(std::string(c.name) + (made == maker::apart ? ", landings made apart" : ", made before"));
            fs::remove_all(dir);
            fs::create_directories(dir);
            fs::copy(fs::path(DEMO_BINARY_DIR) / "data", dir / "data");
            std::vector<std::uint8_t> module = read_file(dir / "data" / "tehas2.mod");
            ASSERT_GT(module.size(), 1084u);
            c.spoil(module);
            std::ofstream(dir / "data" / "tehas2.mod", std::ios::binary)
                .write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
            fs::current_path(dir);
            // Three frames, a jump to the hammer scene, then three frames more.
            static int drawn;
            drawn = 0;
            watch(
                [](const offline_frame& f) {
                    if (f.drawn && ++drawn == 3)
                        controls_jump(scenes[8].first);
                    return drawn < 3 || controls_jump_pending() || drawn < 6;
                },
                -1, false, made);
            fs::current_path(DEMO_BINARY_DIR);
            ASSERT_GE(run.frames.size(), 6u);
            for (const auto& [t, f] : run.frames)
                EXPECT_LE(f.position, c.never_beyond) << "frame time " << t;
            EXPECT_FALSE(controls_jump_pending());
        }
    }
    fs::remove_all(dir);
}

}  // namespace
