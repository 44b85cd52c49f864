// Readable printing, for test names and failure messages, of the system's records that
// tests take as parameters.
#pragma once
#include <ostream>

#include "core/loader.h"

inline void PrintTo(const data_file& d, std::ostream* os) { *os << d.name; }
