// Numbers on the command line, read strictly: a whole decimal number within bounds and
// nothing else. No state.
#pragma once

// Reads text as a whole decimal number from lo to hi (0 <= lo <= hi): one or more digits,
// no sign, no space, no base prefix, no exponent, no trailing characters. Returns false
// for anything else, a value out of range included, and leaves *value alone.
bool parse_whole(const char* text, long lo, long hi, long* value);
