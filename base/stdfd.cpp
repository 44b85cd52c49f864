// Fills closed standard descriptors with /dev/null opened the wrong way round, so that no
// later file or connection lands on them. No state; the main thread, at a program's start.
#include "base/stdfd.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void stdfd_keep_taken()
{
    // Standard input taken for writing and the outputs for reading: a closed output stays
    // a write that fails, which a tool writing its result there reports as it would.
    const int modes[3] = {O_WRONLY, O_RDONLY, O_RDONLY};
    for (int fd = 0; fd < 3; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is this one, as the ones below are open by now.
        int got = open("/dev/null", modes[fd]);
        if (got < 0)   // no /dev (a bare chroot): the root folder, which takes no write or read either
            got = open("/", O_RDONLY | O_DIRECTORY);
        if (got >= 0 && got != fd) {
            dup2(got, fd);
            close(got);
        }
    }
}
