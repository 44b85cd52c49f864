// The stop-signal handlers and the flag they set. Owns the flag: written by the handler,
// on whichever thread the signal lands, and read by the main thread's loops.
#include "base/stop.h"

volatile std::sig_atomic_t stop_requested = 0;

namespace {

void on_stop_signal(int sig) { stop_requested = sig; }

}  // namespace

void stop_reset()
{
    stop_requested = 0;
}

void stop_install_handlers(bool hangup)
{
    struct sigaction sa{};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    if (hangup)
        sigaction(SIGHUP, &sa, nullptr);
}
