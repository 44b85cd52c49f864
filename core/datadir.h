// Where the eleven data files are found: the places tried in order, the first that holds
// them all, and what each of the others lacks.
#pragma once
#include "layer.h"
#include <cstdio>
#include <string>
#include <vector>

// One place the search looks at and what it found there.
struct data_place {
    std::string dir;        // the folder, ending in '/'; "data/" is relative to the working directory
    const char* how;        // why it is tried, for messages: "QUENDAL_DATA", "below the working directory", ...
    std::string lacks;      // empty when all eleven files are there whole, else what is wrong
    int found;              // files there that the loader would take, 0 to DATA_FILE_COUNT
};

// The places in search order. variable is QUENDAL_DATA's value (null or empty: unset);
// when set it is the only place. program_dir is the running program's folder (empty:
// unknown), beside which data/ and the installed data folder are looked for.
std::vector<data_place> data_places(const char* variable, const std::string& program_dir);

// Checks every file of a place as the loader would take it (a regular file, readable,
// neither too short nor too long) and fills in lacks and found.
void data_check(data_place& place);

// Checks the places in order up to the first that holds everything; returns its index, or
// -1 when none does (then every place has been checked).
int data_search(std::vector<data_place>& places);

// The folder of the running program, from /proc/self/exe; empty when it cannot be read.
std::string program_dir();

// The search for this process: QUENDAL_DATA and this program's folder. Returns the folder
// to read (ending in '/'), or an empty string when no place holds all the files; the places
// checked stay in data_tried for data_report.
std::string data_locate();
extern std::vector<data_place> data_tried;

// After a failed data_locate: one line per place tried with what it lacks, and a hint.
// program names the program in the lines.
void data_report(std::FILE* to, const char* program);

// Where the data is looked for, for --help: the order, with this program's folders.
void data_help(std::FILE* to);
