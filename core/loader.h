// The eleven data files, each read whole into a block of its own from the folder that
// the data search finds (core/datadir.h), in the order of the data list (core/datafiles.h).
#pragma once
#include "layer.h"
#include <cstddef>
#include <cstdint>

#include "base/loadfile.h"
#include "core/datafiles.h"

extern std::size_t musakki_size;   // the module file's size in bytes, without the spare bytes

// Finds the data folder and loads all eleven files from it in order, naming each failure on
// standard error. Returns the number of files that failed, 0 to 11; when no folder holds
// them all, nothing is loaded and the count is that of the first folder looked in (the
// search's report says what every folder lacks).
int readall();
// readall for the start-up: true when all eleven files were loaded.
[[nodiscard]] inline bool readall_loaded()
{
    return readall() == 0;
}
// Frees every loaded block and clears its pointer: the state before readall, for a fresh
// start in one process. The program itself keeps its blocks until it ends.
void loader_reset();
