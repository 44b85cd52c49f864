// The command line every program shares: the name it was started under, which begins every
// one of its messages; --help and --version answered on standard output with exit status
// 0; a wrong argument named in one line with the usage and exit status 2.
#pragma once
#include "layer.h"
#include <cstdio>
#include <string>
#include <vector>

// A program's own texts. In both, NAME stands for the name the program was started under.
struct program_text {
    const char* usage;   // "usage: NAME ..." lines, also shown after a wrong argument
    const char* help;    // the rest of --help: what it does, options, keys, exit status
    // What --help adds at its end (where the demo's data files are looked for); null for nothing.
    void (*more_help)(std::FILE* to);
};

// Takes the name the program was started under from argv[0], first thing in main. From then
// on a shortage of memory that nothing catches (std::bad_alloc, on any thread) ends the
// program with "NAME: out of memory" on standard error and exit status 1.
void cmdline_set_program(const char* argv0);
// That name, for every message the program prints: "quendal", "demo", "quendal-capture"...
// "quendal" until cmdline_set_program has run.
const char* cmdline_program();

// Flushes and closes standard output, once; returns 0, or 1 after saying "NAME: cannot
// write standard output: CAUSE" on standard error. Every answer on standard output ends
// here (tools_check_stdout_at_exit calls it at exit too).
int cmdline_finish_stdout(const char* name);

// argv[0] without its folder: the name the program was started under.
std::string cmdline_name(const char* argv0);

// Prints the usage and the help (and the data folders) on standard output; exit 0.
[[noreturn]] void cmdline_help(const program_text& text, const char* argv0);
// Prints "NAME (Quendal by Tovu & Kestrow) VERSION" on standard output; exit 0.
[[noreturn]] void cmdline_version(const char* argv0);
// Prints "NAME: what" and the usage on standard error; exit 2.
[[noreturn]] void cmdline_wrong(const program_text& text, const char* argv0, const std::string& what);
// cmdline_wrong for an option that is not the program's: "unknown option 'ARG'".
[[noreturn]] void cmdline_unknown(const program_text& text, const char* argv0, const char* arg);

// For programs whose options take no values: answers -h, --help and --version, and refuses
// any other argument starting with '-' that is not among flags (null-terminated, or null).
// "--" ends the options; "-" alone is not one. Returns the arguments that are not options.
std::vector<std::string> cmdline_simple(int argc, char** argv, const program_text& text,
                                        const char* const* flags = nullptr);
