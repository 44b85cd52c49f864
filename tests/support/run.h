// Runs a program as a child process for tests, capturing its output and exit status, and
// waits for what a test needs from it (a file, a sound) rather than for a fixed time.
#pragma once
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// How long a test waits at most for what it needs (a window, a frame, a file, a line):
// far beyond what it takes on a busy machine under the sanitizers, so that only what
// never comes fails.
constexpr int PATIENCE_MS = 120000;

struct run_result {
    int status;          // exit code, or 128 + signal, or -1 when it had to be killed
    std::string out;
    std::string err;
};

// Runs argv in dir with env added to (or, with an empty value, removed from) the
// environment and standard input closed. After signal_after_ms (when > 0) sends sig;
// kills it after timeout_ms.
run_result run_program(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                       const std::map<std::string, std::string>& env, int timeout_ms,
                       int signal_after_ms = 0, int sig = SIGTERM);

// Starts argv in the background in dir with env; returns its pid. Standard output and
// error go to the files out_path and err_path, standard input comes from in_path; an
// empty path leaves that descriptor closed, as standard input is by default.
// in_child, when given, runs in the child just before the program starts (a limit or a
// priority of its own).
pid_t spawn_program(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                    const std::map<std::string, std::string>& env,
                    const std::string& out_path = "/dev/null", const std::string& err_path = "/dev/null",
                    const std::string& in_path = "", const std::function<void()>& in_child = {});

// Runs a shell command and returns what it wrote on standard output.
std::string run_shell(const std::string& cmd);

// Waits up to timeout_ms for pid to end; returns its status as in run_result, or -2 if
// it is still running.
int wait_program(pid_t pid, int timeout_ms);

// Whether pid has ended, without collecting its status.
bool program_ended(pid_t pid);

// Polls done() every 20 ms until it holds, for at most limit_ms; true when it held.
bool wait_until(const std::function<bool()>& done, int limit_ms = PATIENCE_MS);

// The environment that has a demo play through SDL's disk audio driver into file.
std::map<std::string, std::string> disk_audio(const std::filesystem::path& file,
                                              std::map<std::string, std::string> env = {});
// Waits until file, written by the disk audio driver, holds the show's sound: a sample
// that is not silence, then at least bytes more. False when pid ends first, or after
// PATIENCE_MS.
bool wait_for_sound(const std::filesystem::path& file, pid_t pid, std::uintmax_t bytes = 0);

// Runs a demo as run_program does, playing through the disk audio driver; once its sound
// is heard (the show runs) sends sig and waits for the end. heard tells whether it came
// to that; a program that ends before is left to end by itself.
run_result run_until_heard(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                           const std::map<std::string, std::string>& env, bool& heard, int sig = SIGTERM);
