// The shared command line: the program's name, help, version and the answer to a wrong
// argument, with the version number the build gives (QUENDAL_VERSION), and the end of a
// program short of memory. Owns the name, set once on the main thread before anything else
// runs and only read afterwards, and the terminate handler it replaced.
#include "base/cmdline.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <unistd.h>
#include <vector>

#ifndef QUENDAL_VERSION
#define QUENDAL_VERSION "unknown"   // a build without CMake's project version (the web page)
#endif

namespace {

// The name the program was started under; the product's own until main sets it.
std::string program_name = "quendal";

// The text with every NAME replaced by the program's name.
void put_text(std::FILE* to, const char* text, const std::string& name)
{
    std::string s = text;
    for (std::size_t at = s.find("NAME"); at != std::string::npos; at = s.find("NAME", at + name.size()))
        s.replace(at, 4, name);
    std::fputs(s.c_str(), to);
}

// Standard output is the answer: a write that fails (a full disk, a closed pipe) is an error.
[[noreturn]] void finish_stdout(const std::string& name)
{
    std::exit(cmdline_finish_stdout(name.c_str()));
}

std::terminate_handler terminate_before = nullptr;

// An allocation that fails where nothing catches it, on any thread, ends the program with
// one line and exit status 1 rather than an abort and a core file: the standard library's
// containers throw std::bad_alloc deep inside whatever step ran out. Anything else goes on
// to the handler before (the standard library's, which names the exception and aborts).
[[noreturn]] void end_short_of_memory()
{
    bool memory = false;
#if defined(__cpp_exceptions)
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            memory = true;
        } catch (...) {
        }
    }
#endif
    if (!memory) {
        if (terminate_before)
            terminate_before();
        std::abort();
    }
    // No allocation here: the name is already made, the rest is a literal.
    constexpr char says[] = ": out of memory\n";
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, program_name.data(), program_name.size());
    n = write(STDERR_FILENO, says, sizeof says - 1);
    _exit(1);
}

}  // namespace

void cmdline_set_program(const char* argv0)
{
    program_name = cmdline_name(argv0);
    if (!terminate_before)
        terminate_before = std::set_terminate(end_short_of_memory);
}

const char* cmdline_program()
{
    return program_name.c_str();
}

int cmdline_finish_stdout(const char* name)
{
    // Once only: a program may check here and again at exit.
    static int status = -1;
    if (status >= 0)
        return status;
    // A flush can succeed on a stream that an earlier write already failed on.
    const bool failed_before = std::ferror(stdout) != 0;
    errno = 0;
    int err = 0;
    if (std::fflush(stdout) != 0 || failed_before)
        err = errno != 0 ? errno : EIO;
    if (std::fclose(stdout) != 0 && err == 0 && errno != EBADF)
        err = errno;
    if (err != 0)
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", name, std::strerror(err));
    status = err != 0 ? 1 : 0;
    return status;
}

std::string cmdline_name(const char* argv0)
{
    if (!argv0 || !*argv0)
        return "quendal";
    const char* slash = std::strrchr(argv0, '/');
    return slash ? slash + 1 : argv0;
}

void cmdline_help(const program_text& text, const char* argv0)
{
    const std::string name = cmdline_name(argv0);
    put_text(stdout, text.usage, name);
    put_text(stdout, text.help, name);
    if (text.more_help)
        text.more_help(stdout);
    finish_stdout(name);
}

void cmdline_version(const char* argv0)
{
    const std::string name = cmdline_name(argv0);
    std::printf("%s (Quendal by Tovu & Kestrow) %s\n", name.c_str(), QUENDAL_VERSION);
    finish_stdout(name);
}

void cmdline_wrong(const program_text& text, const char* argv0, const std::string& what)
{
    const std::string name = cmdline_name(argv0);
    std::fprintf(stderr, "%s: %s\n", name.c_str(), what.c_str());
    put_text(stderr, text.usage, name);
    std::fprintf(stderr, "Try '%s --help' for more.\n", name.c_str());
    std::exit(2);
}

void cmdline_unknown(const program_text& text, const char* argv0, const char* arg)
{
    cmdline_wrong(text, argv0, std::string("unknown option '") + arg + "'");
}

std::vector<std::string> cmdline_simple(int argc, char** argv, const program_text& text, const char* const* flags)
{
    std::vector<std::string> operands;
    bool options = true;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (!options || a[0] != '-' || a[1] == 0) {
            operands.push_back(a);
            continue;
        }
        if (std::strcmp(a, "--") == 0) {
            options = false;
            continue;
        }
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)
            cmdline_help(text, argv[0]);
        if (std::strcmp(a, "--version") == 0)
            cmdline_version(argv[0]);
        bool known = false;
        for (const char* const* f = flags; f && *f && !known; f++)
            known = std::strcmp(a, *f) == 0;
        if (!known)
            cmdline_unknown(text, argv[0], a);
    }
    return operands;
}
