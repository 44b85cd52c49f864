// The generated song through the real mixer in this process: the audio clock's output
// does not depend on the buffer sizes it is pulled in.
#include "core/loader.h"
#include "core/reset.h"
#include "music/cool_vek.h"
#include "music/pt.h"

#include <gtest/gtest.h>

#include "base/rand.h"

#include "tests/support/files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string BIN = DEMO_BINARY_DIR;

// Renders the generated song's first n samples through mix_newhand in buffers of
// the given sample count, at 44100 Hz with the real mixer.
std::vector<std::uint8_t> render(std::size_t n, std::size_t buffer_samples)
{
    static std::vector<std::uint8_t> file = read_file(BIN + "/data/tehas2.mod");
    demo_reset();
    std::vector<std::uint8_t> module = file;
    module.resize(file.size() + LOAD_SPARE, 0);
    demo_rand_seed(1);
    EXPECT_EQ(vek_play_pulled(module.data(), file.size(), module.size(), 44100, 50), 1);
    std::vector<std::uint8_t> out(2 * n);
    for (std::size_t at = 0; at < n; at += buffer_samples) {
        std::size_t m = std::min(buffer_samples, n - at);
        mix_newhand(nullptr, out.data() + 2 * at, static_cast<int>(2 * m));
    }
    demo_reset();
    return out;
}

TEST(AudioClockSong, OutputDoesNotDependOnBufferSizes)
{
    constexpr std::size_t N = 44100 * 3;
    std::vector<std::uint8_t> reference = render(N, 2048);
    bool sound = false;
    for (std::uint8_t b : reference)
        sound |= b != 0;
    EXPECT_TRUE(sound);
    for (std::size_t size : {882u, 1000u, 1u, 4096u})
        EXPECT_TRUE(render(N, size) == reference) << "buffers of " << size;
}

}  // namespace
