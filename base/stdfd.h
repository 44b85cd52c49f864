// The standard descriptors 0, 1 and 2 kept taken for the whole run: a program started with
// one of them closed would otherwise hand that number to the first file, pipe or display
// connection it opens, and its messages would go there. No state; main thread, first thing.
#pragma once
#include "layer.h"

// Opens /dev/null on each of 0, 1 and 2 that is closed, the other way round (0 for
// writing, 1 and 2 for reading) as the C library does for set-user-ID programs, so that
// the number is taken and a read or write there still fails as on the closed descriptor.
// Call it before anything else opens a descriptor.
void stdfd_keep_taken();
