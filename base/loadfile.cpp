// Whole-file reading for the data loader and the tools: the checks by size and kind, then
// one block per file. No state; the caller's thread (the main thread, before anything
// else starts).
#include "base/loadfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int open_whole(const char* path, std::size_t min_size, std::size_t max_size, std::size_t* size,
               const char** why)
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
    static char text[96];
    if (n < min_size || n > max_size) {
        if (n < min_size)
            std::snprintf(text, sizeof text, "too short: %zu bytes, at least %zu needed", n, min_size);
        else
            std::snprintf(text, sizeof text, "too long: %zu bytes, at most %zu taken", n, max_size);
        *why = text;
        close(fd);
        return -1;
    }
    *size = n;
    return fd;
}

bool load_whole(const char* path, std::uint8_t** block, std::size_t min_size, std::size_t max_size,
                std::size_t* size, const char** why)
{
    const char* unused;
    if (!why)
        why = &unused;
    if (max_size > LOAD_ANY_SIZE)
        max_size = LOAD_ANY_SIZE;
    std::size_t n = 0;
    int fd = open_whole(path, min_size, max_size, &n, why);
    if (fd < 0)
        return false;
    auto* p = static_cast<std::uint8_t*>(std::calloc(n + LOAD_SPARE, 1));
    if (!p) {
        *why = "out of memory";
        close(fd);
        return false;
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
        return false;
    }
    *block = p;
    if (size)
        *size = n;
    return true;
}

int loadfile(const char* path, std::uint8_t** block)
{
    return load_whole(path, block) ? 0 : 1;
}
