// The one list of the demo's eleven data files: the loader reads them in this order, the
// data search checks them, the generator writes them, and the build learns their names
// from the generator (gendata --list).
#pragma once
#include "layer.h"
#include <cstddef>
#include <cstdint>

// The blocks that the rest of the demo reads by name (the others' pointers live with their
// effects); null until the loader has read them.
extern std::uint8_t* musakki;      // data/tehas2.mod, the music module
extern std::uint8_t* quendal;      // final picture, 320 x 192

struct data_file {
    const char* name;       // in the data folder
    std::uint8_t** block;   // where the loader stores the file's block
    std::size_t size;       // bytes its consumer reads; a shorter file is rejected (the
                            // module's own loader checks it against its header)
    std::size_t max_size;   // a longer file is refused before it is read
    std::int32_t frames;    // frames of a 1-bit video, 0 for the other files
};
constexpr int DATA_FILE_COUNT = 11;
extern const data_file data_files[DATA_FILE_COUNT];

// A file of fixed layout may be this many times what its consumer reads (and the generator
// writes): room for a longer file, whose extra bytes are ignored, while a file far beyond
// any such use (a gigabyte in place of a picture) is refused unread.
constexpr std::size_t DATA_SIZE_SLACK = 4;

// The data folder below the working directory, the first place looked in when
// QUENDAL_DATA is not set.
constexpr const char* DATA_DIR = "data/";
