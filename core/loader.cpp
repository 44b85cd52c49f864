// Data loader: reads the eleven files from the data folder that the search finds into
// blocks that live until the program ends. Owns the global block pointers.
// Runs once on the main thread, before anything else starts.
#include "core/loader.h"

#include "core/datadir.h"

#include "effects/canvas_layout.h"
#include "effects/ratas.h"
#include "effects/stripes.h"
#include "effects/video.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::uint8_t* musakki;
std::uint8_t* quendal;
std::size_t musakki_size;

namespace {
constexpr data_file video_file(const char* name, std::uint8_t** block, int v)
{
    return {name, block, static_cast<std::size_t>(video_bytes(v)), video_length[v]};
}
}  // namespace

const data_file data_files[DATA_FILE_COUNT] = {
    {"tehas2.mod", &musakki, 0, 0},
    video_file("dd.raw", &dd, 0),
    video_file("na_eka.raw", &na_eka, 2),
    video_file("na_toka.raw", &na_toka, 3),
    video_file("onnettomuus.raw", &onnettomuus, 1),
    video_file("paa.raw", &paa, 4),
    video_file("siunaus.raw", &siunaus, 5),
    video_file("ukko.raw", &ukko, 6),
    {"ratas.raw", &ratas, RATAS_BYTES, 0},
    {"kooste.raw", &kooste, KOOSTE_BYTES, 0},
    {"quendal.raw", &quendal, CANVAS_SHOWN_BYTES, 0},
};

int open_whole(const char* path, std::size_t min_size, std::size_t* size, const char** why)
{
    // Opened without blocking, so that a FIFO or a device in place of a data file is
    // refused at once instead of waiting for a writer; a directory is refused too.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return -1;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = "cannot be read (not a regular file)";
        close(fd);
        return -1;
    }
    auto n = static_cast<std::size_t>(st.st_size);
    if (n < min_size) {
        static char text[96];
        std::snprintf(text, sizeof text, "too short: %zu bytes, at least %zu needed", n, min_size);
        *why = text;
        close(fd);
        return -1;
    }
    *size = n;
    return fd;
}

int loadfile(const char* path, std::uint8_t** block, std::size_t min_size, std::size_t* size,
             const char** why)
{
    const char* dummy;
    if (!why)
        why = &dummy;
    std::size_t n = 0;
    int fd = open_whole(path, min_size, &n, why);
    if (fd < 0)
        return 1;
    auto* p = static_cast<std::uint8_t*>(std::calloc(n + LOAD_SPARE, 1));
    if (!p) {
        *why = "out of memory";
        close(fd);
        return 1;
    }
    std::size_t got = 0;
    while (got < n) {
        ssize_t k = read(fd, p + got, n - got);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            break;
        got += static_cast<std::size_t>(k);
    }
    close(fd);
    if (got != n) {
        *why = "read error";
        std::free(p);
        return 1;
    }
    *block = p;
    if (size)
        *size = n;
    return 0;
}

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
            std::fprintf(stderr, "demo: passing over %s (%s), reading %s instead\n", data_tried[i].dir.c_str(),
                         data_tried[i].lacks.c_str(), dir.c_str());
    int failed = 0;
    for (const data_file& d : data_files) {
        const char* why = "";
        std::size_t size = 0;
        std::string path = dir + d.name;
        int r = loadfile(path.c_str(), d.block, d.size, &size, &why);
        if (r)
            std::fprintf(stderr, "demo: %s: %s\n", path.c_str(), why);
        else if (d.block == &musakki)
            musakki_size = size;
        failed += r;
    }
    return failed;
}
