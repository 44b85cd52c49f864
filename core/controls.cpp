// The live controls: the landings (snapshots of the show from one bounded run, made by a
// forked process or before the start), the seek that restores and runs forward, the
// pending requests, the pause and loop clock, the picture and the live volume. Owns the
// landings' shared block and process, the requests and the volume. Main thread, except the
// two atomic volume settings, which the audio thread reads (core/audio.h); the landings'
// process writes the shared block.
#include "core/controls.h"

#include "base/cmdline.h"
#include "base/stop.h"
#include "core/canvas.h"
#include "core/loader.h"
#include "core/scene.h"
#include "core/snapshot.h"
#include "music/cool_vek.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

controls_settings controls_options = {
    .enabled = false, .start = -1, .loop = false, .make_apart = false, .write_picture = nullptr};

namespace {

constexpr std::uint32_t TICK_MS = VEK_TICK_MS;
constexpr std::int32_t NO_JUMP = -1;

// Where landings are made: every LANDING_ROWS rows of every order, and at every scene's
// first position, so that a jump runs the show forward at most LANDING_ROWS rows from the
// landing before it (about 60 ms of the processor's time in the heaviest scene).
constexpr std::int32_t LANDING_ROWS = 32;
constexpr std::int32_t ORDER_ROWS = 64;
constexpr int LANDING_POINTS_MAX =
    (SCENE_END_POSITION / 100 + 1) * (ORDER_ROWS / LANDING_ROWS) + SCENE_COUNT;
constexpr int END_SLOT = LANDING_POINTS_MAX;   // the slot of the run's end

// The run that makes the landings stops after this much music time, twice the show's
// 3 min 18 s: a module that never reaches the show's end (speed 0, a song of one order)
// cannot keep it going.
constexpr std::uint32_t RUN_MS_MAX = 2 * 200 * 1000;

// The show at one moment of a run from the start: its frame clock and place; its state
// lies in the book's slot of the same number.
struct landing {
    std::atomic<int> ready;        // 1 once written whole: stored last, read first
    std::uint32_t ms;              // music time: ticks played x 20 ms
    std::int32_t last_frametime;
    std::int32_t video_steps;
    std::int32_t position;         // of the last drawn frame; -1 before the first
    int drawn;
};
static_assert(std::atomic<int>::is_always_lock_free, "the book is shared between processes");

// The landings of one run from the start, in one block of memory that a process making
// them shares with the show; the snapshots follow this head, one slot each.
struct landing_book {
    std::atomic<int> finished;     // the run has ended: at the show's end, its bound or a stop
    std::int32_t furthest;         // the furthest position the run drew
    landing at[LANDING_POINTS_MAX + 1];   // at each landing point, then at the run's end
};

struct controls_state {
    bool armed;
    std::int32_t points[LANDING_POINTS_MAX];   // ascending
    int point_count;
    landing_book* book;            // mapped by controls_begin or controls_arm; null before
    std::size_t book_bytes;
    std::size_t state_bytes;       // one snapshot
    pid_t maker;                   // the process making the landings; 0 when none runs
    std::int32_t jump_to = NO_JUMP;
    bool pause_asked;
    bool paused;
    bool holding;                  // a looping show shows its final picture
    std::uint32_t clock_stopped_at;
    std::uint32_t hold_until;
    bool music_locked;
    bool awaiting_start;           // a start elsewhere waits for its landing: nothing shown yet
    bool picture_asked;
};
controls_state cs;

std::atomic<int> volume{CONTROLS_VOLUME_STEPS};
std::atomic<bool> muted{false};

void lock_music()
{
    if (!cs.music_locked && host.lock_music)
        host.lock_music(true);
    cs.music_locked = true;
}

void unlock_music()
{
    if (cs.music_locked && host.lock_music)
        host.lock_music(false);
    cs.music_locked = false;
}

// The landing points of the show, ascending.
void list_points()
{
    std::int32_t* p = cs.points;
    for (std::int32_t order = 0; order * 100 < SCENE_END_POSITION; order++)
        for (std::int32_t row = 0; row < ORDER_ROWS; row += LANDING_ROWS)
            if (order * 100 + row < SCENE_END_POSITION)
                *p++ = order * 100 + row;
    for (const scene_info& scene : scenes)
        *p++ = scene.first;
    std::sort(cs.points, p);
    cs.point_count = static_cast<int>(std::unique(cs.points, p) - cs.points);
}

// Maps the book: shared, so that a process forked after it writes into the same memory.
bool open_book()
{
    list_points();
    cs.state_bytes = snapshot_size();
    cs.book_bytes = sizeof(landing_book) + (LANDING_POINTS_MAX + 1) * cs.state_bytes;
    void* at = mmap(nullptr, cs.book_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        return false;
    cs.book = new (at) landing_book{};
    return true;
}

std::uint8_t* slot_state(int slot)
{
    return reinterpret_cast<std::uint8_t*>(cs.book + 1) + static_cast<std::size_t>(slot) * cs.state_bytes;
}

void take(int slot, std::uint32_t ms, const frame_state& f)
{
    landing& l = cs.book->at[slot];
    snapshot_save(slot_state(slot));
    l.ms = ms;
    l.last_frametime = f.last_frametime;
    l.video_steps = f.video_steps;
    l.position = f.position;
    l.drawn = f.drawn;
    l.ready.store(1, std::memory_order_release);
}

bool ready(int slot) { return cs.book->at[slot].ready.load(std::memory_order_acquire) != 0; }

// Runs the show offline from music time ms and frame state f (no presentation) until the
// next frame to draw stands at or after target, or until music time limit, or the show's
// end, or a stop signal, which ends the program and need not wait for the run. The
// making run takes the landing of each point it passes, from *next_point on; a jump's
// run (next_point null) takes none. The making run draws only the pictures that reach a
// later frame: a landing's canvases may hold an older picture, but the show redraws every
// shown pixel before it shows one, so only the state has to be the show's.
void run_forward(std::uint32_t& ms, frame_state& f, std::int32_t target, std::uint32_t limit, int* next_point)
{
    const scene_call_table calls = scene_calls;
    const scene_call_table carrying = scene_state_calls(calls, true);
    const scene_call_table shown_only = scene_state_calls(calls, false);
    struct put_back {
        const scene_call_table& calls;
        ~put_back() { scene_calls = calls; }
    } restore{calls};
    for (;;) {
        if (stop_requested)
            return;
        const auto t = static_cast<std::int32_t>(ms / TICK_MS);
        if (t > f.last_frametime + 1) {
            const std::int32_t position = vek_position();
            if (next_point) {
                for (; *next_point < cs.point_count && cs.points[*next_point] <= position; ++*next_point)
                    take(*next_point, ms, f);
                if (position > cs.book->furthest)
                    cs.book->furthest = position;
            }
            if (position >= target)
                return;
            if (next_point)
                scene_calls = scene_picture_carries(position) ? carrying : shown_only;
            if (frame_draw(f, t, position, scene_step))
                return;
        }
        if (ms >= limit)
            return;
        vek_play_tick();
        ms += TICK_MS;
    }
}

// Runs the show from its start once, bounded, taking every landing on the way and one
// where the run ended; the state it leaves is the caller's to put back or throw away.
void make_landings()
{
    vek_start_pulled(VEK_TICKS_PER_SECOND);
    vek_play_tick();
    frame_state f{};
    std::uint32_t ms = 0;
    cs.book->furthest = -1;
    // The first point, the start, as the music's clock starts it: before the first frame.
    take(0, ms, f);
    int next_point = 1;
    run_forward(ms, f, SCENE_END_POSITION, RUN_MS_MAX, &next_point);
    take(END_SLOT, ms, f);
    cs.book->finished.store(1, std::memory_order_release);
}

// The making process has ended (or was never there): what it made is all there is.
// Collects it once it has ended.
bool maker_done()
{
    if (cs.maker > 0 && waitpid(cs.maker, nullptr, WNOHANG) == cs.maker)
        cs.maker = 0;
    return cs.maker == 0 || cs.book->finished.load(std::memory_order_acquire) != 0;
}

// The point a landing for target is taken from: the last at or before it.
int point_for(std::int32_t target)
{
    int i = 0;
    while (i + 1 < cs.point_count && cs.points[i + 1] <= target)
        i++;
    return i;
}

// Whether a jump to target can land now: the landing at its point and the next one are
// made (the run forward from the one stops at the next at the latest), or the run has
// ended with what it made.
bool landing_settled(std::int32_t target)
{
    const int i = point_for(target);
    return (ready(i) && (i + 1 == cs.point_count ? maker_done() : ready(i + 1))) || maker_done();
}

// The one place where a landing sets the frame clock: it now reads music time ms.
void set_frame_clock(frame_state& s, std::uint32_t ms)
{
    s.frametime = static_cast<std::int32_t>(ms / TICK_MS);
    frame_clock_set(s, ms);
}

// Lands the show at target: the state just before its first frame at or after target is
// drawn, the frame clock reading that frame's time; the start (target 0) lands before the
// first frame, unless paused, where the landing frame is drawn at once and stands. The
// music is held off by the caller, and the landing is settled. False, with the show left
// as it is, when there is nothing to land on: the making process died before its first.
bool seek(frame_state& s, std::int32_t target, bool paused)
{
    const int i = point_for(target);
    const bool finished = maker_done();
    int slot = i;
    if (!ready(i) || (finished && i + 1 < cs.point_count && !ready(i + 1) && cs.book->furthest < target)) {
        // The run ended before it came here: a module that never reaches the show's end.
        // The show lands where the run ended, or, when its maker died, at the last it made.
        slot = END_SLOT;
        while (slot >= 0 && !ready(slot))
            slot = slot == END_SLOT ? i : slot - 1;
        if (slot < 0)
            return false;
    }
    const landing& from = cs.book->at[slot];
    snapshot_restore(slot_state(slot));
    std::uint32_t ms = from.ms;
    frame_state f = s;
    f.last_frametime = from.last_frametime;
    f.video_steps = from.video_steps;
    f.position = from.position;
    f.drawn = from.drawn;
    if (slot != END_SLOT && (target > 0 || paused)) {
        const std::uint32_t limit = ready(END_SLOT) ? cs.book->at[END_SLOT].ms : RUN_MS_MAX;
        run_forward(ms, f, target, limit, nullptr);
    }
    s = f;
    set_frame_clock(s, ms);
    if (host.music_moved)
        host.music_moved(ms);
    return true;
}

int scene_of_request(const frame_state& s, bool& at_start)
{
    if (cs.jump_to != NO_JUMP) {
        const int n = scene_at(cs.jump_to);
        at_start = cs.jump_to <= scenes[n].first;
        return n;
    }
    const int n = scene_at(s.position);
    at_start = s.position < 0 || s.frametime - controls_scene_frametime(n) < CONTROLS_BACK_WINDOW;
    return n;
}

void set_paused(bool paused)
{
    if (paused == cs.paused)
        return;
    cs.paused = paused;
    if (host.pause_music)
        host.pause_music(paused);
}

// The next free name for a picture of position: quendal-POS.png, quendal-POS-2.png, ...
std::string picture_name(std::int32_t position)
{
    const std::string base = "quendal-" + std::to_string(position < 0 ? 0 : position);
    std::string name = base + ".png";
    struct stat st{};
    for (int n = 2; lstat(name.c_str(), &st) == 0; n++)
        name = base + "-" + std::to_string(n) + ".png";
    return name;
}

void write_picture(const frame_state& s)
{
    static std::uint32_t pixels[SCREEN_W * SCREEN_H];
    static std::uint8_t grey[SCREEN_W * SCREEN_H];
    present_pixels(pixels, SCREEN_W * 4);
    // The palette's greys have equal red, green and blue: the low byte is the grey.
    for (int i = 0; i < SCREEN_W * SCREEN_H; i++)
        grey[i] = static_cast<std::uint8_t>(pixels[i]);
    const std::string name = picture_name(s.position);
    errno = 0;
    if (!controls_options.write_picture ||
        !controls_options.write_picture(name.c_str(), grey, SCREEN_W, SCREEN_H)) {
        std::fprintf(stderr, "%s: cannot write the picture %s: %s\n", cmdline_program(), name.c_str(),
                     errno != 0 ? std::strerror(errno) : "no picture writer");
        return;
    }
    std::printf("%s\n", name.c_str());
    std::fflush(stdout);
}

}  // namespace

void controls_jump(std::int32_t position)
{
    if (!cs.armed || position < 0)
        return;
    // No row lies above 63: such a position means the next order's first row.
    if (position % 100 >= ORDER_ROWS)
        position = (position / 100 + 1) * 100;
    cs.jump_to = position < SCENE_END_POSITION ? position : SCENE_END_POSITION - 1;
}

void controls_next_scene(const frame_state& s)
{
    bool at_start = false;
    const int n = scene_of_request(s, at_start);
    if (n + 1 < SCENE_COUNT)
        controls_jump(scenes[n + 1].first);
}

void controls_previous_scene(const frame_state& s)
{
    bool at_start = false;
    const int n = scene_of_request(s, at_start);
    controls_jump(scenes[at_start && n > 0 ? n - 1 : n].first);
}

void controls_home() { controls_jump(0); }

void controls_toggle_pause()
{
    if (cs.armed)
        cs.pause_asked = !cs.pause_asked;
}

void controls_set_pause(bool paused)
{
    if (cs.armed)
        cs.pause_asked = paused;
}

void controls_screenshot() { cs.picture_asked = true; }

void controls_volume_step(int steps)
{
    int v = volume.load() + steps;
    volume.store(v < 0 ? 0 : v > CONTROLS_VOLUME_STEPS ? CONTROLS_VOLUME_STEPS : v);
}

void controls_toggle_mute() { muted.store(!muted.load()); }

bool controls_paused() { return cs.paused; }
bool controls_jump_pending() { return cs.jump_to != NO_JUMP; }
int controls_volume() { return volume.load(); }
bool controls_muted() { return muted.load(); }

bool controls_key(SDLKey key, const frame_state& s)
{
    switch (key) {
    case SDLK_RIGHT:
        controls_next_scene(s);
        return true;
    case SDLK_LEFT:
        controls_previous_scene(s);
        return true;
    case SDLK_HOME:
        controls_home();
        return true;
    case SDLK_SPACE:
        controls_toggle_pause();
        return true;
    case SDLK_F12:
        controls_screenshot();
        return true;
    case SDLK_UP:
        controls_volume_step(1);
        return true;
    case SDLK_DOWN:
        controls_volume_step(-1);
        return true;
    case SDLK_m:
        controls_toggle_mute();
        return true;
    default:
        return false;
    }
}

namespace {

// How the armed controls steer the frame loop.
const frame_steering steering = {
    .key = controls_key,
    .before_clock = controls_before_clock,
    .show_ended = controls_show_ended,
    .after_draw = controls_after_draw,
    .after_present = controls_after_present,
    .clock_stopped = controls_clock_stopped,
};

}  // namespace

void controls_begin()
{
#ifdef __linux__
    if (!controls_options.enabled || !controls_options.make_apart || cs.book || !open_book())
        return;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        return;   // controls_arm makes them here instead
    if (pid > 0) {
        cs.maker = pid;
        return;
    }
    // The making process: ends with the show, whatever ends the show, and never touches
    // what the show's process has open (no exit handlers, no buffered output).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(0);
    // The music as the show's start-up opens it at 44100 Hz, and its palette; the data
    // blocks lie where they lie in the show's process, so the state's pointers into them
    // hold there too.
    vek_open_pulled(MIX_RATE_16BIT);
    if (vek_get(musakki, musakki_size, musakki_size + LOAD_SPARE)) {
        burnpalette(1, 0);
        make_landings();
    }
    cs.book->finished.store(1, std::memory_order_release);
    _exit(0);
#endif
}

void controls_arm()
{
    if (!cs.book) {
        // No process of their own: made here, before the music starts, and the show put
        // back as it was.
        if (!open_book())
            return;
        std::vector<std::uint8_t> before(cs.state_bytes);
        snapshot_save(before.data());
        make_landings();
        snapshot_restore(before.data());
        screenHz.store(0, std::memory_order_release);
    }
    cs.armed = true;
    frame_steer = &steering;
    controls_jump(controls_options.start);
    // A start elsewhere: the music's clock, about to start, waits for the jump.
    if (cs.jump_to != NO_JUMP) {
        cs.awaiting_start = true;
        lock_music();
    }
}

bool controls_landings_made() { return cs.book && maker_done(); }

void controls_end()
{
    // The music's clock held for a start that never landed would hold the host's quit,
    // which waits for the clock's thread.
    unlock_music();
    cs.awaiting_start = false;
    if (cs.maker > 0) {
        kill(cs.maker, SIGKILL);
        while (waitpid(cs.maker, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    cs.maker = 0;
    if (cs.book)
        munmap(cs.book, cs.book_bytes);
    cs.book = nullptr;
}

bool controls_armed() { return cs.armed; }

std::int32_t controls_scene_frametime(int n)
{
    if (n < 0 || n >= SCENE_COUNT || !cs.book)
        return 0;
    const int i = point_for(scenes[n].first);
    return ready(i) ? static_cast<std::int32_t>(cs.book->at[i].ms / TICK_MS) : 0;
}

bool controls_before_clock(frame_state& s)
{
    if (!cs.armed)
        return true;
    if (cs.maker > 0)
        maker_done();
    if (cs.holding && static_cast<std::int32_t>(host.getticks() - cs.hold_until) >= 0)
        controls_home();
    // A jump whose landing is still being made waits for it while the show goes on as it
    // is (or stands: paused, or before a start elsewhere), its keys and Escape answered.
    if (cs.jump_to != NO_JUMP && landing_settled(cs.jump_to)) {
        lock_music();
        const std::int32_t target = cs.jump_to;
        cs.jump_to = NO_JUMP;
        const bool starting = cs.awaiting_start;
        cs.awaiting_start = false;
        if (!seek(s, target, cs.paused && !cs.holding)) {
            // Nothing to land on: a start elsewhere starts at the beginning instead, its
            // frame clock from now, as the music's.
            if (starting)
                set_frame_clock(s, 0);
            unlock_music();
            return !cs.paused && !cs.holding;
        }
        if (cs.holding) {
            cs.holding = false;
            cs.pause_asked = false;
            set_paused(false);
        }
        // Paused, the show draws the frame it landed on in this pass and stays paused there;
        // its clock stands from now.
        cs.clock_stopped_at = host.getticks();
        return true;
    }
    if (cs.pause_asked != cs.paused && !cs.holding) {
        if (cs.pause_asked) {
            cs.clock_stopped_at = host.getticks();
        } else {
            // Time spent paused is no frame time.
            frame_clock_resume(s, cs.clock_stopped_at);
        }
        set_paused(cs.pause_asked);
    }
    return !cs.paused && !cs.holding && !cs.awaiting_start;
}

void controls_after_draw()
{
    // Before a start elsewhere the music stays held until its landing.
    if (!cs.awaiting_start)
        unlock_music();
}

void controls_after_present(const frame_state& s)
{
    // Asked for after a jump that still waits for its landing, the picture is the landing's.
    if (!cs.picture_asked || cs.jump_to != NO_JUMP)
        return;
    cs.picture_asked = false;
    write_picture(s);
}

bool controls_show_ended()
{
    if (!cs.armed || !controls_options.loop)
        return false;
    cs.holding = true;
    cs.hold_until = host.getticks() + CONTROLS_LOOP_HOLD_MS;
    if (host.pause_music)
        host.pause_music(true);
    cs.paused = true;
    cs.pause_asked = true;
    return true;
}

bool controls_clock_stopped() { return cs.paused || cs.holding || cs.awaiting_start; }

void controls_reset()
{
    controls_end();
    if (frame_steer == &steering)
        frame_steer = nullptr;
    cs = controls_state{};
    controls_options = controls_settings{
        .enabled = false, .start = -1, .loop = false, .make_apart = false, .write_picture = nullptr};
    volume.store(CONTROLS_VOLUME_STEPS);
    muted.store(false);
}
