// Data loader: reads the eleven files from the data folder that the search finds into
// blocks that live until the program ends. Owns the global block pointers.
// Runs once on the main thread, before anything else starts.
#include "core/loader.h"

#include "base/cmdline.h"
#include "core/datadir.h"

#include <cstdio>
#include <cstdlib>
#include <string>

std::size_t musakki_size;

void loader_reset()
{
    for (const data_file& d : data_files) {
        std::free(*d.block);
        *d.block = nullptr;
    }
    musakki_size = 0;
}

int readall()
{
    const std::string dir = data_locate();
    if (dir.empty())
        return DATA_FILE_COUNT - data_tried.front().found;
    // A folder earlier in the order that holds some of the files but not all is passed
    // over; say so, since its owner may have meant it.
    for (std::size_t i = 0; i + 1 < data_tried.size(); i++)
        if (data_tried[i].found > 0)
            std::fprintf(stderr, "%s: passing over %s (%s), reading %s instead\n", cmdline_program(),
                         data_tried[i].dir.c_str(), data_tried[i].lacks.c_str(), dir.c_str());
    int failed = 0;
    for (const data_file& d : data_files) {
        const char* why = "";
        std::size_t size = 0;
        std::string path = dir + d.name;
        if (!load_whole(path.c_str(), d.block, d.size, d.max_size, &size, &why)) {
            std::fprintf(stderr, "%s: %s: %s\n", cmdline_program(), path.c_str(), why);
            failed++;
        } else if (d.block == &musakki) {
            musakki_size = size;
        }
    }
    return failed;
}
