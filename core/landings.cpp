// The landings: one bounded run of the show from the start takes a snapshot at every
// landing point into the book, a block that the process making them shares with the show;
// the seek restores one and runs the show forward offline. Owns the book and the making
// process. Main thread; the making process writes the book, each landing marked made last.
#include "core/landings.h"

#include "base/cmdline.h"
#include "base/stop.h"
#include "core/canvas.h"
#include "core/loader.h"
#include "core/snapshot.h"
#include "music/cool_vek.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

landings_system_calls landings_sys = {.mmap = mmap, .fork = fork, .waitpid = waitpid};

namespace {

constexpr std::uint32_t TICK_MS = VEK_TICK_MS;
constexpr int END_SLOT = LANDING_POINTS_MAX;   // the slot of the run's end

// The run that makes the landings stops after this much music time, twice the show's
// 3 min 18 s: a module that never reaches the show's end (speed 0, a song of one order)
// cannot keep it going.
constexpr std::uint32_t RUN_MS_MAX = 2 * 200 * 1000;

// The show at one moment of a run from the start: its music time and frame state; its
// state lies in the book's slot of the same number.
struct landing {
    std::atomic<int> made;         // 1 once written whole: stored last, read first
    frame_landing at;              // music time (ticks played x 20 ms) and frame state
};
static_assert(std::atomic<int>::is_always_lock_free, "the book is shared between processes");

// The landings of one run from the start; the snapshots follow this head, one slot each.
struct landing_book {
    std::atomic<int> finished;     // the run has ended: at the show's end or its bound
    std::int32_t furthest;         // the furthest position the run drew
    landing at[LANDING_POINTS_MAX + 1];   // at each landing point, then at the run's end
};

struct landings_state {
    std::int32_t points[LANDING_POINTS_MAX];   // ascending
    int point_count;
    landing_book* book;            // null before landings_begin or landings_prepare
    bool shared;                   // the book is mapped for a making process, else allocated
    std::size_t book_bytes;
    std::size_t state_bytes;       // one snapshot
    pid_t maker;                   // the process making the landings; 0 when none runs
};
landings_state landings_st;

// One line on standard error: the landings are made in this process, and why.
void say_made_here(const std::string& why)
{
    std::fprintf(stderr, "%s: the jumps' landings are made in this process: %s\n", cmdline_program(), why.c_str());
}

// Makes the book, empty: shared when a process forked after it makes the landings.
bool open_book(bool shared)
{
    landings_state& l = landings_st;
    l.point_count = list_points(l.points);
    l.state_bytes = snapshot_size();
    l.book_bytes = sizeof(landing_book) + (LANDING_POINTS_MAX + 1) * l.state_bytes;
    void* at = nullptr;
    if (shared) {
        at = landings_sys.mmap(nullptr, l.book_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED)
            return false;
    } else {
        at = std::malloc(l.book_bytes);
        if (!at)
            return false;
    }
    l.shared = shared;
    l.book = new (at) landing_book{};
    l.book->furthest = -1;
    return true;
}

void close_book()
{
    landings_state& l = landings_st;
    if (l.book && l.shared)
        munmap(l.book, l.book_bytes);
    else
        std::free(l.book);
    l.book = nullptr;
}

std::uint8_t* slot_state(int slot)
{
    return reinterpret_cast<std::uint8_t*>(landings_st.book + 1) + static_cast<std::size_t>(slot) * landings_st.state_bytes;
}

void take_landing(int slot, std::uint32_t ms, const frame_state& f)
{
    landing& l = landings_st.book->at[slot];
    snapshot_save(slot_state(slot));
    l.at = {ms, f};
    l.made.store(1, std::memory_order_release);
}

bool landing_made(int slot) { return landings_st.book->at[slot].made.load(std::memory_order_acquire) != 0; }

bool run_finished() { return landings_st.book->finished.load(std::memory_order_acquire) != 0; }

// Runs the show offline from music time ms and frame state f (no presentation) until the
// next frame to draw stands at or after target, or until music time limit, or the show's
// end, or a stop signal, which ends the program and need not wait for the run. The
// making run takes the landing of each point it passes, from *next_point on; a jump's
// run (next_point null) takes none. The making run draws only the pictures that reach a
// later frame: a landing's canvases may hold an older picture, but the show redraws every
// shown pixel before it shows one, so only the state has to be the show's.
void run_forward(std::uint32_t& ms, frame_state& f, std::int32_t target, std::uint32_t limit, int* next_point)
{
    landings_state& l = landings_st;
    for (;;) {
        if (stop_requested)
            return;
        const auto t = static_cast<std::int32_t>(ms / TICK_MS);
        if (t > f.last_frametime + 1) {
            const std::int32_t position = vek_position();
            if (next_point) {
                for (; *next_point < l.point_count && l.points[*next_point] <= position; ++*next_point)
                    take_landing(*next_point, ms, f);
                if (position > l.book->furthest)
                    l.book->furthest = position;
            }
            if (position >= target)
                return;
            if (next_point ? frame_draw_passed(f, t, position, scene_step) : frame_draw(f, t, position, scene_step))
                return;
        }
        if (ms >= limit)
            return;
        vek_play_tick();
        ms += TICK_MS;
    }
}

// The making run from music time ms and frame state f, the landings before next_point
// taken: takes the rest, and one where the run ended. A run that a stop signal ended
// takes no end, which would stand where the show never ends.
void make_from(std::uint32_t ms, frame_state f, int next_point)
{
    run_forward(ms, f, SCENE_END_POSITION, RUN_MS_MAX, &next_point);
    if (stop_requested)
        return;
    take_landing(END_SLOT, ms, f);
    landings_st.book->finished.store(1, std::memory_order_release);
}

// The music started as the show starts it, before its first frame: the start's landing.
void take_start()
{
    vek_start_pulled(VEK_TICKS_PER_SECOND);
    vek_play_tick();
    take_landing(0, 0, frame_state{});
}

// Here, the making run goes on from the last landing made; the show is put back as it was.
void make_rest_here()
{
    landings_state& l = landings_st;
    int last = 0;
    while (last + 1 < l.point_count && landing_made(last + 1))
        last++;
    std::vector<std::uint8_t> before(l.state_bytes);
    snapshot_save(before.data());
    snapshot_restore(slot_state(last));
    make_from(l.book->at[last].at.ms, l.book->at[last].at.frame, last + 1);
    snapshot_restore(before.data());
}

// Whether the making process is gone, collecting it once it has ended. With SIGCHLD
// ignored (a launcher may leave it so) it is collected unasked, and waitpid says ECHILD.
// Gone before its run ended, it has left the rest of the landings to this process.
bool maker_gone_and_reaped()
{
    landings_state& l = landings_st;
    if (l.maker <= 0)
        return true;
    int status = 0;
    const pid_t r = landings_sys.waitpid(l.maker, &status, WNOHANG);
    if (r != l.maker && !(r < 0 && errno == ECHILD))
        return false;
    l.maker = 0;
    if (!run_finished()) {
        std::string how = "its process ended before it finished";
        if (r < 0)
            how += " (SIGCHLD is ignored: how it ended is not known)";
        else if (WIFSIGNALED(status))
            how += std::string(" (") + strsignal(WTERMSIG(status)) + ")";
        else if (WIFEXITED(status))
            how += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
        say_made_here(how);
    }
    return true;
}

// The run has ended, or its process has: nothing more will come from there.
bool run_ended() { return run_finished() || maker_gone_and_reaped(); }

// The point a landing for target is taken from: the last at or before it.
int point_for(std::int32_t target)
{
    int i = 0;
    while (i + 1 < landings_st.point_count && landings_st.points[i + 1] <= target)
        i++;
    return i;
}

}  // namespace

int list_points(std::int32_t* points)
{
    std::int32_t* p = points;
    for (std::int32_t order = 0; order * 100 < SCENE_END_POSITION; order++)
        for (std::int32_t row = 0; row < LANDING_ORDER_ROWS; row += LANDING_ROWS)
            if (order * 100 + row < SCENE_END_POSITION)
                *p++ = order * 100 + row;
    for (const scene_info& scene : scenes)
        *p++ = scene.first;
    std::sort(points, p);
    return static_cast<int>(std::unique(points, p) - points);
}

void landings_begin(bool make_apart)
{
#ifdef __linux__
    landings_state& l = landings_st;
    if (!make_apart || l.book)
        return;
    if (!open_book(true)) {
        say_made_here(std::string("cannot map memory for their process: ") + std::strerror(errno));
        return;
    }
    const pid_t parent = getpid();
    const pid_t pid = landings_sys.fork();
    if (pid < 0) {
        say_made_here(std::string("cannot start their process: ") + std::strerror(errno));
        return;   // landings_prepare makes them here, in the book already mapped
    }
    if (pid > 0) {
        l.maker = pid;
        return;
    }
    // The making process: ends with the show, whatever ends the show, and never touches
    // what the show's process has open (no exit handlers, no buffered output).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(0);
    // The music as the show's start-up opens it at 44100 Hz, and its palette; the data
    // blocks lie where they lie in the show's process, so the state's pointers into them
    // hold there too. The start's landing is the show's own (landings_prepare).
    vek_open_pulled(MIX_RATE_16BIT);
    if (vek_load(musakki, musakki_size, musakki_size + LOAD_SPARE)) {
        burnpalette(1, 0);
        vek_start_pulled(VEK_TICKS_PER_SECOND);
        vek_play_tick();
        make_from(0, frame_state{}, 1);
    }
    _exit(0);
#else
    static_cast<void>(make_apart);
#endif
}

void landings_prepare()
{
    landings_state& l = landings_st;
    if (!l.book && !open_book(false)) {
        std::fprintf(stderr, "%s: no jumps: no memory for their landings\n", cmdline_program());
        return;
    }
    std::vector<std::uint8_t> before(l.state_bytes);
    snapshot_save(before.data());
    take_start();
    // No process of their own: made here, before the music starts.
    if (l.maker == 0 && !run_finished())
        make_from(0, l.book->at[0].at.frame, 1);
    snapshot_restore(before.data());
    screenHz.store(0, std::memory_order_release);
}

bool landings_settled(std::int32_t target)
{
    if (!landings_st.book)
        return true;
    const int i = point_for(target);
    if (landing_made(i) && (i + 1 == landings_st.point_count ? run_ended() : landing_made(i + 1)))
        return true;
    return run_ended();
}

bool landings_seek(frame_state& s, std::int32_t target, bool paused)
{
    landings_state& l = landings_st;
    if (!l.book)
        return false;
    if (!run_finished() && maker_gone_and_reaped())
        make_rest_here();
    const int i = point_for(target);
    const bool finished = run_finished();
    int slot = i;
    if (!landing_made(i) || (finished && i + 1 < l.point_count && !landing_made(i + 1) && l.book->furthest < target)) {
        // The run ended before it came here: a module that never reaches the show's end.
        // The show lands where the run ended, or, when a stop signal ended it, at the last
        // landing it made.
        slot = END_SLOT;
        while (slot >= 0 && !landing_made(slot))
            slot = slot == END_SLOT ? i : slot - 1;
        if (slot < 0)
            return false;
    }
    snapshot_restore(slot_state(slot));
    frame_landing to = l.book->at[slot].at;
    if (slot != END_SLOT && (target > 0 || paused)) {
        const std::uint32_t limit = landing_made(END_SLOT) ? l.book->at[END_SLOT].at.ms : RUN_MS_MAX;
        run_forward(to.ms, to.frame, target, limit, nullptr);
    }
    frame_clock_land(s, to);
    if (host.music_moved)
        host.music_moved(to.ms);
    return true;
}

bool landings_made() { return landings_st.book && run_ended(); }

std::int32_t landings_scene_frametime(int n)
{
    if (n < 0 || n >= SCENE_COUNT || !landings_st.book)
        return 0;
    const int i = point_for(scenes[n].first);
    return landing_made(i) ? static_cast<std::int32_t>(landings_st.book->at[i].at.ms / TICK_MS) : 0;
}

void landings_end()
{
    landings_state& l = landings_st;
    if (l.maker > 0) {
        kill(l.maker, SIGKILL);
        while (landings_sys.waitpid(l.maker, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    l.maker = 0;
    close_book();
}

void landings_reset()
{
    landings_end();
    landings_st = landings_state{};
}
