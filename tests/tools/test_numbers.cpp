// The command-line number reader: whole decimal numbers within bounds, nothing else.
#include "tools/numbers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/print.h"

namespace {

// One row of the table: the text, the bounds lo and hi, whether parse_whole must accept the text,
// and the value it must then store. Both bounds are inclusive: "4" is accepted in 1..4, while "0"
// and "5" are refused.
struct number_case {
    const char* name;
    const char* text;
    long lo, hi;
    bool taken;
    long value;
};
std::ostream& operator<<(std::ostream& o, const number_case& c)
{
    // Failure messages name the case by its name only.
    return o << c.name;
}
class WholeNumber : public ::testing::TestWithParam<number_case> {};

TEST_P(WholeNumber, IsTakenOnlyWhenItIsDigitsInRange)
{
    const number_case& c = GetParam();
    long v = -7;
    EXPECT_EQ(parse_whole(c.text, c.lo, c.hi, &v), c.taken);
    EXPECT_EQ(v, c.taken ? c.value : -7);
}

// The cases sit on both sides of each limit. "12799" passes with hi 12799 but "12800" does not.
// The largest long passes, while one more and a 23-digit text are refused rather than wrapped.
INSTANTIATE_TEST_SUITE_P(Texts, WholeNumber, ::testing::Values(
    number_case{"zero", "0", 0, 10, true, 0},
    number_case{"leading_zeros", "007", 0, 10, true, 7},
    number_case{"highest", "12799", 0, 12799, true, 12799},
    number_case{"above_highest", "12800", 0, 12799, false, 0},
    number_case{"upper_bound", "4", 1, 4, true, 4},
    number_case{"above_upper_bound", "5", 1, 4, false, 0},
    number_case{"digit_above_bound", "9", 1, 4, false, 0},
    number_case{"below_lower_bound", "0", 1, 4, false, 0},
    number_case{"empty", "", 0, 10, false, 0},
    number_case{"hexadecimal", "0x10", 0, 100, false, 0},
    number_case{"plus_sign", "+5", 0, 10, false, 0},
    number_case{"minus_sign", "-1", 0, 10, false, 0},
    number_case{"exponent", "1e3", 0, 10000, false, 0},
    number_case{"trailing_letters", "12abc", 0, 100, false, 0},
    number_case{"leading_space", " 5", 0, 10, false, 0},
    number_case{"trailing_space", "5 ", 0, 10, false, 0},
    number_case{"fraction", "1.5", 0, 10, false, 0},
    number_case{"long_max", "9223372036854775807", 0, 9223372036854775807L, true, 9223372036854775807L},
    number_case{"above_long_max", "9223372036854775808", 0, 9223372036854775807L, false, 0},
    number_case{"overflow", "99999999999999999999999", 0, 86400, false, 0}),
    printed_name());

}  // namespace
