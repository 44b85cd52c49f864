// The end of a program short of memory: whatever thread the allocation failed on, one line
// and exit status 1, where an uncaught std::bad_alloc would abort with a core file.
#include "base/cmdline.h"

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <thread>

namespace {

TEST(CommandLine, MemoryShortageOnAnyThreadEndsWithOneLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            cmdline_set_program("/usr/games/quendal");
            std::thread([] { throw std::bad_alloc(); }).join();
        },
        ::testing::ExitedWithCode(1), "^quendal: out of memory\n$");
    EXPECT_EXIT(
        {
            cmdline_set_program("demo");
            // As the main thread's runtime ends it: terminate with the exception in hand.
            try {
                throw std::bad_alloc();
            } catch (...) {
                std::terminate();
            }
        },
        ::testing::ExitedWithCode(1), "^demo: out of memory\n$");
    // Any other exception nobody catches still aborts, named as the standard library names it.
    EXPECT_DEATH(
        {
            cmdline_set_program("demo");
            std::thread([] { throw std::runtime_error("not memory"); }).join();
        },
        "not memory");
}

}  // namespace
