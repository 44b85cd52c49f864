/*
 * Controls' link in the cycle: includes the frame header and calls frame_pass.
 */
#include "core/controls.h"
#include "core/frame.h"
int controls_volume() { frame_pass(); return 0; }
