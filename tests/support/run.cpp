// Child processes for the tests that run the programs as a user would.
#include "tests/support/run.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string slurp(const std::string& path)
{
    // Empty when the file cannot be opened.
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

int decode(int st)
{
    // Like a shell: an exit gives its code, and a death by signal gives 128 plus the signal, so
    // SIGTERM (15) gives 143.
    if (WIFEXITED(st))
        return WEXITSTATUS(st);
    if (WIFSIGNALED(st))
        return 128 + WTERMSIG(st);
    return -1;
}

}  // namespace

pid_t spawn_program(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                    const std::map<std::string, std::string>& env, const std::string& out_path,
                    const std::string& err_path, const std::string& in_path,
                    const std::function<void()>& in_child)
{
    // Only the child runs the block below; the parent returns the id, or fork's -1 when it fails.
    pid_t pid = fork();
    if (pid == 0) {
        // 126 marks a failure to set the child up and 127 a failure of execv, the codes shells
        // use.
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        for (const auto& [k, v] : env) {
            if (v.empty())
                unsetenv(k.c_str());
            else
                setenv(k.c_str(), v.c_str(), 1);
        }
        // Each opened while the three are still the test's, so above them, then moved onto
        // its number or that number closed.
        const std::string* paths[3] = {&in_path, &out_path, &err_path};
        // Standard input is read-only; the two outputs are created or emptied with mode 0644.
        const int flags[3] = {O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT | O_TRUNC};
        int opened[3] = {-1, -1, -1};
        for (int fd = 0; fd < 3; fd++)
            if (!paths[fd]->empty() && (opened[fd] = open(paths[fd]->c_str(), flags[fd] | O_CLOEXEC, 0644)) < 0)
                _exit(126);
        // dup2 gives the new number no close-on-exec, so only 0 to 2 survive execv; an empty path
        // leaves that number closed in the program.
        for (int fd = 0; fd < 3; fd++) {
            if (opened[fd] >= 0)
                dup2(opened[fd], fd);
            else
                close(fd);
        }
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // Runs in the child after the redirections and the environment are in place, just before
        // the program replaces it.
        if (in_child)
            in_child();
        // execv searches no PATH, so argv[0] must be a path to the program.
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Polls every 10 ms without blocking; on -2 the child stays unreaped, so the caller can signal it
// and wait again.
int wait_program(pid_t pid, int timeout_ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int st = 0;
        const pid_t got = waitpid(pid, &st, WNOHANG);
        if (got == pid)
            return decode(st);
        if (got < 0)
            return -1;   // not our child, or collected already
        if (std::chrono::steady_clock::now() >= end)
            return -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string run_shell(const std::string& cmd)
{
    std::string out;
    // popen runs cmd through /bin/sh; all output is read to its end, and the command's exit status
    // is dropped.
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

bool program_ended(pid_t pid)
{
    siginfo_t info{};
    // WNOWAIT leaves the child unreaped so wait_program still gets its status; a failing waitid
    // (not a child, or reaped already) counts as ended, and si_pid stays 0 while the child runs.
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

bool wait_until(const std::function<bool()>& done, int limit_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    // Polls every 20 ms; at the deadline done() gets one last try.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::map<std::string, std::string> disk_audio(const std::filesystem::path& file,
                                              std::map<std::string, std::string> env)
{
    // SDL's disk driver writes the program's audio to the named file instead of a device; env is a
    // copy, so the caller's map is unchanged.
    env["SDL_AUDIODRIVER"] = "disk";
    env["SDL_DISKAUDIOFILE"] = file.string();
    return env;
}

bool wait_for_sound(const std::filesystem::path& file, pid_t pid, std::uintmax_t bytes)
{
    std::uintmax_t read = 0;   // bytes of the file looked at
    std::uintmax_t sound = 0;  // where the sound starts, plus one; 0 before
    // Each poll reads only bytes not yet looked at; for example, a first non-zero byte at offset
    // 1000 gives sound 1001, and with bytes 4096 the wait ends once the file holds 5097 bytes.
    return wait_until([&] {
        if (program_ended(pid))
            return true;
        std::ifstream f(file, std::ios::binary);
        f.seekg(static_cast<std::streamoff>(read));
        char buf[65536];
        while (sound == 0 && f.read(buf, sizeof buf).gcount() > 0) {
            const std::streamsize n = f.gcount();
            for (std::streamsize i = 0; i < n && sound == 0; i++)
                if (buf[i] != 0)
                    sound = read + static_cast<std::uintmax_t>(i) + 1;
            read += static_cast<std::uintmax_t>(n);
        }
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(file, ec);
        // A program that ends ends the wait too, but the check after wait_until then makes the
        // result false.
        return sound != 0 && !ec && size >= sound + bytes;
    }) && !program_ended(pid);
}

run_result run_until_heard(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                           const std::map<std::string, std::string>& env, bool& heard, int sig)
{
    const std::string base = "/tmp/run-" + std::to_string(getpid()) + "-" + std::to_string(std::rand());
    pid_t pid = spawn_program(argv, dir, disk_audio(base + ".raw", env), base + ".out", base + ".err");
    // heard is false when the program ended first or the time ran out; then it gets no signal and
    // is only waited for.
    heard = wait_for_sound(base + ".raw", pid);
    if (heard)
        kill(pid, sig);
    int status = wait_program(pid, PATIENCE_MS);
    // Still running after PATIENCE_MS: it is killed and reported as -1.
    if (status == -2) {
        kill(pid, SIGKILL);
        wait_program(pid, PATIENCE_MS);
        status = -1;
    }
    run_result r{status, slurp(base + ".out"), slurp(base + ".err")};
    for (const char* suffix : {".out", ".err", ".raw"})
        std::remove((base + suffix).c_str());
    return r;
}

run_result run_program(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                       const std::map<std::string, std::string>& env, int timeout_ms,
                       int signal_after_ms, int sig)
{
    std::string base = "/tmp/run-" + std::to_string(getpid()) + "-" + std::to_string(std::rand());
    pid_t pid = spawn_program(argv, dir, env, base + ".out", base + ".err");
    int status = -2;
    // With signal_after_ms, the program gets sig if it still runs then, and timeout_ms more to
    // end; otherwise it gets timeout_ms from the start.
    if (signal_after_ms > 0) {
        status = wait_program(pid, signal_after_ms);
        if (status == -2)
            kill(pid, sig);
    }
    if (status == -2)
        status = wait_program(pid, timeout_ms);
    if (status == -2) {
        kill(pid, SIGKILL);
        wait_program(pid, PATIENCE_MS);
        status = -1;
    }
    run_result r{status, slurp(base + ".out"), slurp(base + ".err")};
    std::remove((base + ".out").c_str());
    // The temporary files go once their contents are in the result.
    std::remove((base + ".err").c_str());
    return r;
}
