// demo-capture's range: the song's course ahead of the show, which presentations and
// samples of the show lie between --from and --to (or make the --still), and the
// progress line on a terminal. State: the range's phase and counts and the progress
// line's clocks. Main thread (the show's hooks run on it); the course in a child process.
#include "tools/capture/capture.h"

#include "core/datadir.h"
#include "core/loader.h"
#include "music/pt.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class phase { before, in, after };

struct range_state {
    phase at = phase::before;
    std::int64_t begin_sample = 0;      // the range's sound: [begin_sample, end_sample)
    std::int64_t end_sample = 0;
    std::int64_t frames_done = 0;
    std::int64_t samples_done = 0;
    std::int32_t last_drawn_position = NO_POSITION;
    std::int32_t last_range_position = NO_POSITION;
    bool empty = false;                 // --to is reached by the range's first frame
    // The progress line: frames done of the estimated total, the music position, elapsed
    // and remaining time.
    bool progress_on = false;
    std::int64_t progress_total = 0;
    std::chrono::steady_clock::time_point run_start;
    std::chrono::steady_clock::time_point range_start;
    std::chrono::steady_clock::time_point last_shown;
};
range_state rs;

// The song runs this long in follow_song: long after any song has come round.
constexpr std::int64_t FOLLOW_TICKS = std::int64_t{VEK_TICKS_PER_SECOND} * 60 * 30;

// The position where the range (or the still) starts; NO_POSITION: the show's start.
std::int32_t range_first()
{
    const capture_options& opt = options();
    return opt.what == mode::still ? opt.still : opt.from;
}

std::string clock_text(double seconds)
{
    auto s = static_cast<long>(seconds + 0.5);
    char b[32];
    std::snprintf(b, sizeof b, "%ld:%02ld", s / 60, s % 60);
    return b;
}

void progress_show(std::int64_t done, std::int32_t position, bool in_range, bool last)
{
    if (!rs.progress_on)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!last && now - rs.last_shown < std::chrono::milliseconds(100))
        return;
    rs.last_shown = now;
    const double elapsed = std::chrono::duration<double>(now - rs.run_start).count();
    char line[160];
    if (!in_range || options().what == mode::still) {
        std::snprintf(line, sizeof line, "finding position %d: at %d  elapsed %s", range_first(), position,
                      clock_text(elapsed).c_str());
    } else {
        const std::int64_t total = std::max(rs.progress_total, done);
        const double ranged = std::chrono::duration<double>(now - rs.range_start).count();
        const double left = done > 0 ? ranged * static_cast<double>(total - done) / static_cast<double>(done) : 0;
        constexpr int BAR = 24;
        char bar[BAR + 1];
        const std::int64_t filled = total > 0 ? done * BAR / total : 0;
        for (int i = 0; i < BAR; i++)
            bar[i] = i < filled ? '#' : '.';
        bar[BAR] = 0;
        std::snprintf(line, sizeof line, "[%s] %lld/%lld frames  position %d  elapsed %s  left %s", bar,
                      static_cast<long long>(done), static_cast<long long>(total), position,
                      clock_text(elapsed).c_str(), clock_text(left).c_str());
    }
    std::fprintf(stderr, "\r%-78s%s", line, last ? "\n" : "");
    std::fflush(stderr);
}

bool starts_range(const offline_frame& f)
{
    const std::int32_t from = range_first();
    return from == NO_POSITION || (f.drawn && f.position >= from);
}

}  // namespace

// The replay routine alone (no mixing), in a child process so that nothing of this
// process's music or rand's sequence is touched.
song_course follow_song(std::int32_t first, std::int32_t second)
{
    song_course c;
    int p[2];
    if (pipe(p) != 0)
        return c;
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        std::uint8_t* module = nullptr;
        std::size_t size = 0;
        const std::string dir = data_locate();
        if (!dir.empty() && load_whole((dir + "tehas2.mod").c_str(), &module, 0, PT_MODULE_MAX_BYTES, &size)) {
            if (vek_play_pulled(module, size, size + LOAD_SPARE, OFFLINE_RATE, VEK_TICKS_PER_SECOND)) {
                c.known = true;
                for (std::int64_t t = 0; t < FOLLOW_TICKS; t++) {
                    vek_tick();
                    const std::int32_t pos = vek_position();
                    if (c.ticks[0] < 0 && pos >= first)
                        c.ticks[0] = t;
                    if (c.ticks[1] < 0 && pos >= second)
                        c.ticks[1] = t;
                    c.highest = std::max(c.highest, pos);
                }
            }
        }
        write_all(p[1], reinterpret_cast<const std::uint8_t*>(&c), sizeof c);
        _exit(0);
    }
    close(p[1]);
    if (pid > 0) {
        song_course got;
        if (read(p[0], &got, sizeof got) == static_cast<ssize_t>(sizeof got))
            c = got;
        waitpid(pid, nullptr, 0);
    }
    close(p[0]);
    return c;
}

// Positions the song never reaches are refused before anything is run or written.
bool positions_reached(const song_course& c)
{
    if (!c.known)
        return true;   // the data cannot be read: the demo's start-up says so
    const capture_options& opt = options();
    for (std::int32_t pos : {opt.from, opt.to, opt.still}) {
        if (pos > c.highest) {
            std::fprintf(stderr, "%s: position %d is never reached: the song goes up to position %d\n",
                         cmdline_program(), pos, c.highest);
            return false;
        }
    }
    return true;
}

void progress_begin(const song_course& c)
{
    rs.progress_on = isatty(2) == 1;
    rs.run_start = rs.range_start = std::chrono::steady_clock::now();
    if (!rs.progress_on)
        return;
    const std::int64_t* ticks = c.ticks;
    rs.progress_total = ticks[0] >= 0 && ticks[1] >= ticks[0] ? ticks[1] - ticks[0] + 1 : 0;
    if (options().from == NO_POSITION && ticks[1] >= 0)
        rs.progress_total = ticks[1] + 1;
}

bool range_frame(const offline_frame& f)
{
    const capture_options& opt = options();
    if (f.drawn)
        rs.last_drawn_position = f.position;
    if (rs.at == phase::before) {
        if (!starts_range(f)) {
            progress_show(0, f.position, false, false);
            return true;
        }
        rs.at = phase::in;
        rs.begin_sample = rs.end_sample = f.sample_begin;
        rs.range_start = std::chrono::steady_clock::now();
        if (opt.to != NO_POSITION && f.position >= opt.to) {
            rs.empty = true;
            rs.at = phase::after;
            return false;
        }
    } else if (rs.at == phase::in && opt.to != NO_POSITION && f.drawn && f.position >= opt.to) {
        rs.at = phase::after;
        return false;
    }
    if (!outputs_frame(f))
        return false;
    rs.end_sample = f.sample_end;
    rs.last_range_position = f.position;
    rs.frames_done++;
    progress_show(rs.frames_done, f.position, true, false);
    if (opt.what == mode::still) {
        rs.at = phase::after;
        return false;
    }
    return true;
}

void range_audio(const std::int16_t* s, std::int32_t n, std::int64_t first)
{
    if (rs.at == phase::before || options().what == mode::still || outputs_broken())
        return;
    const std::int64_t lo = std::max(first, rs.begin_sample);
    const std::int64_t hi = std::min(first + n, rs.end_sample);
    if (lo >= hi)
        return;
    outputs_audio(s + (lo - first), hi - lo);
    rs.samples_done += hi - lo;
}

void range_end_progress()
{
    if (rs.at != phase::before) {
        if (!stop_requested && !outputs_broken())
            rs.progress_total = rs.frames_done;
        progress_show(rs.frames_done, rs.last_range_position, true, true);
    } else if (rs.progress_on) {
        std::fputc('\n', stderr);
    }
}

bool range_complete()
{
    const capture_options& opt = options();
    if (rs.at == phase::before) {
        std::fprintf(stderr, "%s: position %d is never reached: the show ends at position %d\n", cmdline_program(),
                     range_first(), rs.last_drawn_position);
        return false;
    }
    if (rs.empty) {
        std::fprintf(stderr, "%s: no frame is drawn from position %d to before %d\n", cmdline_program(), opt.from,
                     opt.to);
        return false;
    }
    if (opt.to != NO_POSITION && rs.at == phase::in) {
        std::fprintf(stderr, "%s: position %d is never reached: the show ends at position %d\n", cmdline_program(),
                     opt.to, rs.last_drawn_position);
        return false;
    }
    return true;
}

std::int64_t range_frames()
{
    return rs.frames_done;
}

std::int64_t range_samples()
{
    return rs.samples_done;
}
