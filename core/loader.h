// The eleven data files, each read whole into a block of its own from the folder that
// the data search finds (core/datadir.h).
#pragma once
#include "layer.h"
#include <cstddef>
#include <cstdint>

extern std::uint8_t* musakki;      // data/tehas2.mod, the music module
extern std::uint8_t* quendal;      // final picture, 320 x 192
extern std::size_t musakki_size;   // the module file's size in bytes, without the spare bytes

// Zero bytes allocated after every block, so that a reader running a little past a
// file's end (the mixer at the end of the last sample) still reads memory that exists.
constexpr std::size_t LOAD_SPARE = 4096;

// The one list of the data files: the loader reads them in this order, the generator
// writes them, and the build learns their names from the generator (gendata --list).
struct data_file {
    const char* name;       // in the data folder
    std::uint8_t** block;
    std::size_t size;       // bytes its consumer reads; a shorter file is rejected (the
                            // module's own loader checks it against its header)
    std::int32_t frames;    // frames of a 1-bit video, 0 for the other files
};
constexpr int DATA_FILE_COUNT = 11;
extern const data_file data_files[DATA_FILE_COUNT];
// The data folder below the working directory, the first place looked in when
// QUENDAL_DATA is not set.
constexpr const char* DATA_DIR = "data/";

// Opens a file as the loader takes it: a regular file of at least min_size bytes, opened
// without waiting on a FIFO. Returns the descriptor, with the file's size in *size, or -1
// with *why saying what is wrong.
int open_whole(const char* path, std::size_t min_size, std::size_t* size, const char** why);

// Reads a whole file into a new block stored at *block. Returns 0 when read, 1 when the
// file cannot be opened, read or allocated, or is shorter than min_size; then *why says
// which, and *block is left as it was. size, when given, receives the file's size.
int loadfile(const char* path, std::uint8_t** block, std::size_t min_size = 0,
             std::size_t* size = nullptr, const char** why = nullptr);

// Finds the data folder and loads all eleven files from it in order, naming each failure on
// standard error. Returns the number of files that failed, 0 to 11; when no folder holds
// them all, nothing is loaded and the count is that of the first folder looked in (the
// search's report says what every folder lacks).
int readall();
// Frees every loaded block and clears its pointer: the state before readall, for a fresh
// start in one process. The program itself keeps its blocks until it ends.
void loader_reset();
