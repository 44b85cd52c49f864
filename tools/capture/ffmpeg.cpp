// ffmpeg as demo-capture's encoder: finds it, starts it with the arguments of the chosen
// output, feeds it raw grey frames on its standard input and the sound on descriptor 3,
// passes its messages on, and waits for its end. State: ffmpeg's process and its three
// pipes. The main thread starts and finishes it; one thread feeds each pipe and one more
// relays ffmpeg's messages.
#include "tools/capture/capture.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

bool write_all(int fd, const std::uint8_t* p, std::size_t n, bool* stalled)
{
    auto last = std::chrono::steady_clock::now();
    while (n > 0) {
        ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EAGAIN) {
            if (stop_requested)
                return false;
            if (std::chrono::steady_clock::now() - last > std::chrono::seconds(options().ffmpeg_wait)) {
                if (stalled)
                    *stalled = true;
                return false;
            }
            pollfd pfd{fd, POLLOUT, 0};
            poll(&pfd, 1, 100);
            continue;
        }
        if (k < 0 && errno == EINTR && !stop_requested)
            continue;
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<std::size_t>(k);
        last = std::chrono::steady_clock::now();
    }
    return true;
}

namespace {

// ffmpeg, fed raw grey frames on its standard input and the sound on descriptor 3, each
// pipe by a thread of its own. ffmpeg reads a frame, then waits for sound before it reads
// on, while a frame's sound is made only after the frame: so frames queue up to a bound
// and the sound queues without one, and neither pipe can hold up the other.

struct pipe_feed {
    int fd = -1;
    std::size_t limit = 0;                       // bytes queued before the producer waits; 0: none
    std::thread thread;
    std::mutex mutex;
    std::condition_variable cv;                  // data queued, or room made
    std::deque<std::vector<std::uint8_t>> queue;
    std::vector<std::vector<std::uint8_t>> spare;   // written chunks, for reuse
    std::size_t queued = 0;
    bool closing = false;
    std::atomic<bool> broken{false};
    std::atomic<bool> stalled{false};            // the reader took nothing for too long
};

constexpr std::size_t VIDEO_QUEUE_BYTES = 48u << 20;

struct ffmpeg_state {
    std::string path;           // the program found on PATH
    pid_t pid = -1;
    pipe_feed video;
    pipe_feed audio;
    std::thread says;           // relays ffmpeg's messages
};
ffmpeg_state ff;

// ffmpeg's messages, passed on line by line with the temporary file's path put back to
// the name the user gave. Runs on a thread of its own until ffmpeg closes its end.
void relay_ffmpeg_messages(int fd, std::string temp, std::string name)
{
    std::string pending;
    char b[4096];
    for (;;) {
        const ssize_t n = read(fd, b, sizeof b);
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0)
            pending.append(b, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos || (n <= 0 && !pending.empty())) {
            std::string line = end == std::string::npos ? pending + "\n" : pending.substr(0, end + 1);
            pending.erase(0, end == std::string::npos ? pending.size() : end + 1);
            for (const std::string& from : {"file:" + temp, temp})
                for (std::size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + name.size()))
                    line.replace(at, from.size(), name);
            std::fputs(line.c_str(), stderr);
        }
        if (n <= 0)
            break;
    }
    close(fd);
}

void feed_run(pipe_feed* f)
{
    std::vector<std::uint8_t> chunk;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(f->mutex);
            if (!chunk.empty()) {
                f->queued -= chunk.size();
                chunk.clear();
                f->spare.push_back(std::move(chunk));
                f->cv.notify_all();
            }
            f->cv.wait(lock, [f] { return !f->queue.empty() || f->closing; });
            if (f->queue.empty())
                break;
            chunk = std::move(f->queue.front());
            f->queue.pop_front();
        }
        bool stalled = false;
        if (!write_all(f->fd, chunk.data(), chunk.size(), &stalled)) {
            f->stalled = stalled;
            f->broken = true;
            std::lock_guard<std::mutex> lock(f->mutex);
            f->queue.clear();
            f->queued = 0;
            f->cv.notify_all();
            break;
        }
    }
    close(f->fd);
    f->fd = -1;
}

void feed_start(pipe_feed& f, int fd, std::size_t limit)
{
    f.fd = fd;
    f.limit = limit;
    f.closing = false;
    f.broken = false;
    f.stalled = false;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    f.thread = std::thread(feed_run, &f);
}

// Queues a copy of n bytes; false when the pipe is broken or a stop signal came while
// the queue was full.
bool feed_push(pipe_feed& f, const std::uint8_t* p, std::size_t n)
{
    std::unique_lock<std::mutex> lock(f.mutex);
    while (f.limit != 0 && f.queued >= f.limit && !f.broken) {
        if (stop_requested)
            return false;
        f.cv.wait_for(lock, std::chrono::milliseconds(100));
    }
    if (f.broken)
        return false;
    std::vector<std::uint8_t> chunk;
    if (!f.spare.empty()) {
        chunk = std::move(f.spare.back());
        f.spare.pop_back();
    }
    chunk.assign(p, p + n);
    f.queue.push_back(std::move(chunk));
    f.queued += n;
    f.cv.notify_all();
    return true;
}

// Lets the thread write what is queued (or drops it) and then close the pipe.
void feed_close(pipe_feed& f, bool drop)
{
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        f.closing = true;
        if (drop) {
            f.queue.clear();
            f.queued = 0;
        }
    }
    f.cv.notify_all();
}

// Both pipes close at once and are waited for together: ffmpeg, once stopped, may wait
// for the end of one input while the other is still being written.
void feeds_finish(bool drop)
{
    feed_close(ff.video, drop);
    feed_close(ff.audio, drop);
    for (pipe_feed* f : {&ff.video, &ff.audio})
        if (f->thread.joinable())
            f->thread.join();
}

std::vector<std::string> ffmpeg_args(const output& o)
{
    const capture_options& opt = options();
    const std::string size = std::to_string(opt.frame.width) + "x" + std::to_string(opt.frame.height);
    std::vector<std::string> a = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
        "-f", "rawvideo", "-pixel_format", "gray", "-video_size", size,
        "-framerate", std::to_string(FRAME_RATE), "-i", "pipe:0",
        "-probesize", "32", "-analyzeduration", "0",
        "-f", "s16le", "-ar", std::to_string(OFFLINE_RATE), "-ac", "1", "-i", "pipe:3",
        "-map", "0:v:0", "-map", "1:a:0"};
    bool movflags = false;
    for (const char* const* arg = opt.preset->args; *arg; arg++) {
        a.push_back(*arg);
        movflags = movflags || std::strcmp(*arg, "-movflags") == 0;
    }
    // The index at the front, so that playing can start before the whole file is there.
    if (!movflags && (opt.container == "mp4" || opt.container == "mov"))
        a.insert(a.end(), {"-movflags", "+faststart"});
    // file: and an absolute path: a colon cannot read as a protocol, nor a '-' as an option.
    a.insert(a.end(), {"-f", opt.container, "file:" + output_path_for_writer(o)});
    return a;
}

}  // namespace

bool ffmpeg_find()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    while (at <= dirs.size()) {
        std::size_t colon = dirs.find(':', at);
        if (colon == std::string::npos)
            colon = dirs.size();
        std::string dir = dirs.substr(at, colon - at);
        std::string candidate = (dir.empty() ? "." : dir) + "/ffmpeg";
        if (access(candidate.c_str(), X_OK) == 0) {
            ff.path = candidate;
            return true;
        }
        at = colon + 1;
    }
    std::fprintf(stderr,
                 "%s: ffmpeg is not installed (no ffmpeg on PATH; Debian's package is ffmpeg).\n"
                 "--wav, --still and --hash work without it.\n",
                 cmdline_program());
    return false;
}

bool ffmpeg_running()
{
    return ff.pid >= 0;
}

bool ffmpeg_start(const output& o)
{
    std::vector<std::string> args = ffmpeg_args(o);
    std::vector<char*> argv;
    for (std::string& s : args)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    int v[2];
    int a[2];
    int e[2];
    if (pipe2(v, O_CLOEXEC) != 0 || pipe2(a, O_CLOEXEC) != 0 || pipe2(e, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "%s: cannot make pipes for ffmpeg: %s\n", cmdline_program(), std::strerror(errno));
        return false;
    }
    ff.pid = fork();
    if (ff.pid == 0) {
        // Out of the way of 0 and 3 first, so that both dup2 calls make fresh descriptors.
        int vr = fcntl(v[0], F_DUPFD_CLOEXEC, 10);
        int ar = fcntl(a[0], F_DUPFD_CLOEXEC, 10);
        if (vr < 0 || ar < 0 || dup2(vr, 0) < 0 || dup2(ar, 3) < 0 || dup2(e[1], 2) < 0)
            _exit(126);
        std::signal(SIGPIPE, SIG_DFL);   // ignored here, which exec would keep
        execv(ff.path.c_str(), argv.data());
        _exit(127);
    }
    close(v[0]);
    close(a[0]);
    close(e[1]);
    if (ff.pid < 0) {
        std::fprintf(stderr, "%s: cannot start ffmpeg: %s\n", cmdline_program(), std::strerror(errno));
        close(v[1]);
        close(a[1]);
        close(e[0]);
        return false;
    }
    ff.says = std::thread(relay_ffmpeg_messages, e[0], output_path_for_writer(o), options().out);
    feed_start(ff.video, v[1], VIDEO_QUEUE_BYTES);
    feed_start(ff.audio, a[1], 0);
    return true;
}

bool ffmpeg_feed_video(const std::uint8_t* p, std::size_t n)
{
    return feed_push(ff.video, p, n);
}

bool ffmpeg_feed_audio(const std::uint8_t* p, std::size_t n)
{
    return feed_push(ff.audio, p, n);
}

bool ffmpeg_audio_broken()
{
    return ff.audio.broken;
}

bool ffmpeg_finish(const output& o, bool abandon)
{
    const capture_options& opt = options();
    if (ff.pid < 0)
        return false;
    bool stalled = ff.video.stalled || ff.audio.stalled;
    if (abandon || stalled)
        kill(ff.pid, SIGKILL);
    feeds_finish(abandon || stalled);
    // It may also stop taking data only once the last of it is being written.
    if (!stalled && (ff.video.stalled || ff.audio.stalled)) {
        stalled = true;
        kill(ff.pid, SIGKILL);
    }
    int st = 0;
    bool late = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options().ffmpeg_wait);
    for (;;) {
        const pid_t r = waitpid(ff.pid, &st, WNOHANG);
        if (r == ff.pid || (r < 0 && errno != EINTR))
            break;
        if (!late && (stop_requested || std::chrono::steady_clock::now() > deadline)) {
            late = true;
            kill(ff.pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ff.pid = -1;
    if (ff.says.joinable())
        ff.says.join();
    if (abandon || stop_requested)
        return false;
    if (stalled) {
        std::fprintf(stderr, "%s: ffmpeg took nothing for %ld s; stopped it\n", cmdline_program(), opt.ffmpeg_wait);
        return false;
    }
    if (late) {
        std::fprintf(stderr, "%s: ffmpeg did not end within %ld s of its input; stopped it\n", cmdline_program(),
                     opt.ffmpeg_wait);
        return false;
    }
    if (WIFEXITED(st) && WEXITSTATUS(st) == 0) {
        if (ff.video.broken || ff.audio.broken) {
            std::fprintf(stderr, "%s: ffmpeg ended before it had taken the whole capture\n", cmdline_program());
            return false;
        }
        struct stat written{};
        if (!o.stream && fstat(o.fd, &written) == 0 && written.st_size == 0) {
            std::fprintf(stderr, "%s: ffmpeg ended without writing anything into %s\n", cmdline_program(),
                         opt.out.c_str());
            return false;
        }
        return true;
    }
    // ffmpeg's own message names the cause of a full disk, but in its words: say it as
    // every other failure to write is said.
    struct statvfs fs{};
    if (WIFEXITED(st) && WEXITSTATUS(st) == 127)
        std::fprintf(stderr, "%s: cannot run %s\n", cmdline_program(), ff.path.c_str());
    else if (!o.stream && fstatvfs(o.fd, &fs) == 0 && fs.f_bavail == 0)
        std::fprintf(stderr, "%s: cannot write %s: %s\n", cmdline_program(), opt.out.c_str(), std::strerror(ENOSPC));
    else
        std::fprintf(stderr, "%s: ffmpeg failed (%s %d)\n", cmdline_program(), WIFEXITED(st) ? "exit status" : "signal",
                     WIFEXITED(st) ? WEXITSTATUS(st) : WTERMSIG(st));
    return false;
}
