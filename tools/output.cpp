// The output files of the tools (see output.h): temporary file, checked writes, rename
// over the target; devices, FIFOs and standard output written as streams. Owns the
// program name for the check of standard output at exit and the stop flag it watches.
// Main thread.
#include "tools/output.h"

#include "base/cmdline.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int MAX_LINKS = 40;   // as the kernel's own limit on links followed in a path

void say(const char* program, const std::string& name, int err)
{
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program, name.c_str(), std::strerror(err));
}

std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return path;
    return std::string(cwd) + "/" + path;
}

// The file a write to path lands in: symbolic links followed, a dangling one to the name
// it points at. errno is set and "" returned when the links loop.
std::string follow_links(std::string path)
{
    for (int i = 0; i < MAX_LINKS; i++) {
        struct stat st{};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        char to[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), to, sizeof to - 1);
        if (n < 0)
            return path;
        to[n] = 0;
        path = to[0] == '/' ? std::string(to) : folder_of(path) + "/" + to;
    }
    errno = ELOOP;
    return "";
}

const volatile std::sig_atomic_t* stop_flag;

// A write that a signal interrupts fails (EINTR): the programs' handlers are for stop
// signals, installed without SA_RESTART so that a write into a FIFO nobody reads ends.
// A signal after part of a write went through shortens it instead, so the stop flag is
// looked at before each write.
bool write_all(int fd, const std::uint8_t* p, std::size_t n, int& err)
{
    while (n > 0) {
        if (stop_flag && *stop_flag) {
            err = EINTR;
            return false;
        }
        const ssize_t k = write(fd, p, n);
        if (k <= 0) {
            err = k < 0 ? errno : ENOSPC;
            return false;
        }
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

const char* stdout_program = "";

void check_stdout_at_exit()
{
    if (cmdline_finish_stdout(stdout_program) != 0)
        _exit(1);
}

// A descriptor of this process named as a file: /dev/stdout, /dev/fd/N, /proc/self/fd/N
// or /proc/PID/fd/N with our own PID, after the links before it. Their links in /proc
// do not lead to a path but to "pipe:[...]" and the like, so that such a name means the
// descriptor itself: its number, or -1 for any other name.
int own_descriptor(const std::string& name)
{
    std::string path = name;
    char folder[PATH_MAX];
    char own[64];
    std::snprintf(own, sizeof own, "/proc/%ld/fd", static_cast<long>(getpid()));
    for (int i = 0; i < MAX_LINKS; i++) {
        const std::string base = path.substr(path.rfind('/') + 1);
        if (realpath(folder_of(path).c_str(), folder) && std::strcmp(folder, own) == 0) {
            if (base.empty() || base.find_first_not_of("0123456789") != std::string::npos || base.size() > 9)
                return -1;
            return std::atoi(base.c_str());
        }
        struct stat st{};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return -1;
        char to[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), to, sizeof to - 1);
        if (n <= 0)
            return -1;
        to[n] = 0;
        path = to[0] == '/' ? std::string(to) : folder_of(path) + "/" + to;
    }
    return -1;
}

// Writes into an open descriptor as it is: standard output for "-", or the one a name in
// /proc stands for. Its own copy, so that closing the output leaves the descriptor be; a
// header can be put right when it is a regular file opened without O_APPEND
// (modrender song.mod - > song.wav).
bool open_descriptor(output& o, const char* program, int fd)
{
    struct stat st{};
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fstat(fd, &st) != 0 || (flags & O_ACCMODE) == O_RDONLY) {
        say(program, o.name, flags >= 0 && (flags & O_ACCMODE) == O_RDONLY ? EBADF : errno);
        return false;
    }
    o.fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (o.fd < 0) {
        say(program, o.name, errno);
        return false;
    }
    o.stream = true;
    // Another program that writes the output itself opens our copy.
    o.target = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(o.fd);
    o.origin = lseek(o.fd, 0, SEEK_CUR);
    o.seekable = S_ISREG(st.st_mode) && !(flags & O_APPEND) && o.origin >= 0;
    return true;
}

}  // namespace

void output_watch_stop_flag(const volatile std::sig_atomic_t* flag)
{
    stop_flag = flag;
}

bool output_open(output& o, const char* program, const std::string& name, bool allow_stdout)
{
    o = output{};
    o.name = name;
    if (allow_stdout && name == "-") {
        o.name = "standard output";
        return open_descriptor(o, program, 1);
    }
    if (name.empty() || name.back() == '/') {
        say(program, name, name.empty() ? ENOENT : EISDIR);
        return false;
    }
    const int descriptor = own_descriptor(name);
    if (descriptor >= 0)
        return open_descriptor(o, program, descriptor);
    struct stat st{};
    if (stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
        // A device or a FIFO takes the bytes as they come; it is never replaced. Opened by
        // the name given, which the kernel follows through every link, also those in
        // /proc that name no path. A FIFO's open waits for a reader, as any writer's does.
        o.fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (o.fd < 0) {
            say(program, name, errno);
            return false;
        }
        o.target = name;
        o.stream = true;
        return true;
    }
    o.target = follow_links(name);
    if (o.target.empty()) {
        say(program, name, errno);
        return false;
    }
    if (stat(o.target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            say(program, name, EISDIR);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            say(program, name, EINVAL);   // it changed under us since the look above
            return false;
        }
        // Replaced only where a plain open for writing would be let in (root always is).
        if (faccessat(AT_FDCWD, o.target.c_str(), W_OK, AT_EACCESS) != 0) {
            say(program, name, errno);
            return false;
        }
        o.keep_mode = true;
        o.mode = st.st_mode & 07777;
        o.uid = st.st_uid;
        o.gid = st.st_gid;
    } else if (errno != ENOENT) {
        say(program, name, errno);
        return false;
    }
    // A short fixed pattern, so that the temporary name is never too long where the
    // final one is not.
    std::string pattern = folder_of(o.target) + "/.qXXXXXX";
    o.fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (o.fd < 0) {
        say(program, name, errno);
        return false;
    }
    o.temp = pattern;
    o.seekable = true;
    if (!o.keep_mode) {
        const mode_t mask = umask(0);
        umask(mask);
        o.mode = 0666 & ~mask;
    }
    return true;
}

bool output_write(output& o, const void* p, std::size_t n)
{
    if (o.error != 0)
        return false;
    if (!write_all(o.fd, static_cast<const std::uint8_t*>(p), n, o.error))
        return false;
    o.size += n;
    return true;
}

bool output_write_at(output& o, std::uint64_t at, const void* p, std::size_t n)
{
    if (o.error != 0)
        return false;
    if (!o.seekable) {
        o.error = ESPIPE;
        return false;
    }
    const auto* b = static_cast<const std::uint8_t*>(p);
    auto off = static_cast<off_t>(o.origin + static_cast<off_t>(at));
    while (n > 0) {
        const ssize_t k = pwrite(o.fd, b, n, off);
        if (k <= 0) {
            o.error = k < 0 ? errno : ENOSPC;
            return false;
        }
        b += k;
        off += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

std::string output_path_for_writer(const output& o)
{
    return absolute(o.temp.empty() ? o.target : o.temp);
}

void output_report(const output& o, const char* program)
{
    say(program, o.name, o.error != 0 ? o.error : errno);
}

void output_discard(output& o)
{
    if (o.fd > 1)
        close(o.fd);
    o.fd = -1;
    if (!o.temp.empty())
        unlink(o.temp.c_str());
    o.temp.clear();
}

bool output_commit(output& o, const char* program, bool written_by_other)
{
    if (o.error == 0 && !o.temp.empty()) {
        struct stat st{};
        if (fstat(o.fd, &st) != 0)
            o.error = errno;
        else if (written_by_other ? st.st_size == 0 : static_cast<std::uint64_t>(st.st_size) != o.size)
            o.error = ENOSPC;   // bytes reported written are missing: nowhere else to put them
        if (o.error == 0 && o.keep_mode && getuid() == 0 && (st.st_uid != o.uid || st.st_gid != o.gid))
            (void)!fchown(o.fd, o.uid, o.gid);   // as root, the file stays its owner's
        if (o.error == 0 && fchmod(o.fd, o.mode) != 0)
            o.error = errno;
    }
    if (o.fd > 1 && close(o.fd) != 0 && o.error == 0)
        o.error = errno;
    o.fd = -1;
    if (o.error == 0 && !o.temp.empty() && rename(o.temp.c_str(), o.target.c_str()) != 0)
        o.error = errno;
    if (o.error != 0) {
        output_report(o, program);
        output_discard(o);
        return false;
    }
    o.temp.clear();
    return true;
}

void tools_check_stdout_at_exit(const char* program)
{
    stdout_program = program;
    std::atexit(check_stdout_at_exit);
}
