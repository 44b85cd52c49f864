// The host table that the start-up, the frame loop and the controls call through. Written
// by a host's entry on the main thread before the start-up, only read afterwards.
#include "core/host.h"

host_ops host;
