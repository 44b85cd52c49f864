// The command-line number reader shared by the tools (see numbers.h). No state.
#include "tools/numbers.h"

bool parse_whole(const char* text, long lo, long hi, long* value)
{
    if (!text || !*text)
        return false;
    long v = 0;
    for (const char* c = text; *c; c++) {
        if (*c < '0' || *c > '9')
            return false;
        // Stops before v * 10 + digit can pass hi, so no overflow however long the text.
        const int digit = *c - '0';
        if (digit > hi || v > (hi - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    if (v < lo)
        return false;
    *value = v;
    return true;
}
