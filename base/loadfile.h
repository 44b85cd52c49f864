// Reading a file whole into a block of its own, as the demo reads its data files and the
// tools their modules: a regular file only, between a least and a largest size, judged by
// its size before anything is read.
#pragma once
#include "layer.h"
#include <cstddef>
#include <cstdint>

// Zero bytes allocated after every block, so that a reader running a little past a
// file's end (the mixer at the end of the last sample) still reads memory that exists.
constexpr std::size_t LOAD_SPARE = 4096;
// No largest size.
constexpr std::size_t LOAD_ANY_SIZE = SIZE_MAX - LOAD_SPARE;

// Opens a file as the loader takes it: a regular file of min_size to max_size bytes,
// opened without waiting on a FIFO. Returns the descriptor, with the file's size in *size,
// or -1 with *why saying what is wrong.
int open_whole(const char* path, std::size_t min_size, std::size_t max_size, std::size_t* size,
               const char** why);

// Reads a whole file of min_size to max_size bytes into a new block, followed by LOAD_SPARE
// zero bytes, stored at *block. True when read; false when the file cannot be opened or
// read, its size is out of bounds or its memory cannot be had: then *why (when given) says
// which, and *block is left as it was. size, when given, receives the file's size.
[[nodiscard]] bool load_whole(const char* path, std::uint8_t** block, std::size_t min_size = 0,
                              std::size_t max_size = LOAD_ANY_SIZE, std::size_t* size = nullptr,
                              const char** why = nullptr);

// The loader's call by its original contract: 0 when the file was read whole into a new
// block stored at *block, 1 when it cannot be (*block is then left as it was).
int loadfile(const char* path, std::uint8_t** block);
