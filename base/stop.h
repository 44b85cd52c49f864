// Stop signals: Ctrl-C, kill and, for the tools, a hang-up end a program the way it ends of
// its own accord, through a flag that its loops watch.
#pragma once
#include "layer.h"
#include <csignal>

// Set by a stop signal to its number; 0 while none has come.
extern volatile std::sig_atomic_t stop_requested;
// No stop request, as at program start.
void stop_reset();
// Makes SIGINT and SIGTERM (and SIGHUP too when hangup) set stop_requested. SDL installs
// handlers of its own, which turn these signals into close requests that the demo ignores,
// only where a signal still has its default action: installed before SDL starts, these
// stay. Without SA_RESTART, so that a blocked write or wait returns.
void stop_install_handlers(bool hangup = false);
