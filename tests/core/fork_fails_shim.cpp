// Preloaded into a demo by the window tests: fork always fails, as when the process table
// is full, so that the demo has no process to make its landings. Built only for the tests.
#include <sys/types.h>

#include <cerrno>

extern "C" pid_t fork()
{
    errno = EAGAIN;
    return -1;
}
