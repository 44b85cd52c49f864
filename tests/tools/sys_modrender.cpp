// modrender as a process: it renders with the music and sound layers alone, so it starts
// without loading SDL's library, which loads SDL 2 and the libraries of its video and
// sound drivers as it is loaded.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run.h"

namespace {

// The dynamic loader lists every library it loads (LD_DEBUG=libs): the C++ library is
// among them, so the list is there, and nothing of SDL is.
TEST(Modrender, StartsWithoutSdl)
{
    run_result r = run_program({DEMO_BINARY_DIR "/modrender", "--version"}, DEMO_BINARY_DIR, {{"LD_DEBUG", "libs"}},
                               20000);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("calling init: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("libstdc++.so"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("libSDL"), std::string::npos) << r.err;
}

}  // namespace
