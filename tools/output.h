// The output files of the tools: a regular file is written under a temporary name in its
// own folder and renamed over its final name only once it is complete; a device, a FIFO,
// standard output ("-") or another open descriptor is written into directly. Also the check of standard output
// at exit. State: the caller's output struct, the stop flag watched; main thread.
#pragma once
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

struct output {
    std::string name;        // as the user wrote it: every message names this
    std::string target;      // the file renamed over at the end (symbolic links followed)
    std::string temp;        // the temporary file beside target; empty when streaming
    int fd = -1;
    bool stream = false;     // writing straight into a device, a FIFO or a descriptor
    bool seekable = false;   // earlier bytes can be rewritten (a WAV header's sizes)
    off_t origin = 0;        // offset of the output's first byte in fd
    std::uint64_t size = 0;  // bytes written from origin on
    int error = 0;           // errno of the first failure; 0 while all is well
    bool keep_mode = false;  // target exists: its mode and owner go to the new file
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The flag a program's stop-signal handler sets: a write that waits on a slow reader
// (a FIFO, a pipe) gives up (EINTR) once it is set, even after a part went through.
void output_watch_stop_flag(const volatile std::sig_atomic_t* flag);
// Opens name for writing; "-" is standard output when allow_stdout, and a name for one of
// the process's descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is that descriptor,
// written into as "-" is. A regular file, existing or new, gets a temporary file beside
// it; a device or FIFO is opened as it is.
// On failure says "PROGRAM: cannot write NAME: CAUSE" on standard error and returns false.
bool output_open(output& o, const char* program, const std::string& name, bool allow_stdout);
// Appends n bytes; false once anything has failed (the first cause is kept).
bool output_write(output& o, const void* p, std::size_t n);
// Rewrites n bytes at offset at from the start; only where o.seekable.
bool output_write_at(output& o, std::uint64_t at, const void* p, std::size_t n);
// The absolute path of the file to hand to another program that writes the output
// itself (the temporary file, or the device or FIFO).
std::string output_path_for_writer(const output& o);
// Finishes: checks that every write arrived (the file holds exactly the bytes written, or,
// when written by another program, at least one), closes it and renames it over the
// target with the target's mode. On failure says why in one line, removes the
// temporary file and returns false; the target is untouched.
bool output_commit(output& o, const char* program, bool written_by_other = false);
// Gives up: closes and removes the temporary file; prints nothing.
void output_discard(output& o);
// Says "PROGRAM: cannot write NAME: CAUSE" for o's first failure (or errno's cause).
void output_report(const output& o, const char* program);

// Checks, at exit, that everything printed on standard output arrived: flushes and closes
// it and, on a failure, says "PROGRAM: cannot write standard output: CAUSE" and ends the
// process with status 1 (cmdline_finish_stdout). Call once, early in main; it runs after
// main returns or exit().
void tools_check_stdout_at_exit(const char* program);
