// The data loader against real files in a scratch working directory.
#include "core/datadir.h"
#include "core/loader.h"
#include "effects/ratas.h"
#include "effects/stripes.h"
#include "effects/video.h"

#include <gtest/gtest.h>

#include "tests/support/env.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs each test in a fresh directory holding a copy of the generated data/, which
// QUENDAL_DATA names as the one place to read, so that the build's own data beside the
// test program is not found instead.
struct DataLoader : ::testing::Test {
    saved_env data_env{"QUENDAL_DATA"};
    fs::path old = fs::current_path();
    fs::path dir = fs::temp_directory_path() / ("loader-" + std::to_string(getpid()));
    void SetUp() override
    {
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        for (const data_file& d : data_files)
            fs::copy_file(fs::path(DEMO_BINARY_DIR) / "data" / d.name, dir / "data" / d.name);
        loader_reset();
        fs::current_path(dir);
        setenv("QUENDAL_DATA", "data", 1);
    }
    void TearDown() override
    {
        fs::current_path(old);
        fs::remove_all(dir);
        loader_reset();
        data_tried.clear();
    }
};

TEST_F(DataLoader, AllPresentLoadEveryFileWhole)
{
    EXPECT_EQ(readall(), 0);
    for (const data_file& d : data_files) {
        ASSERT_NE(*d.block, nullptr) << d.name;
        std::ifstream f(std::string(DATA_DIR) + d.name, std::ios::binary);
        std::vector<char> want((std::istreambuf_iterator<char>(f)), {});
        EXPECT_EQ(0, std::memcmp(*d.block, want.data(), want.size())) << d.name;
        for (std::size_t i = 0; i < LOAD_SPARE; i++)
            ASSERT_EQ((*d.block)[want.size() + i], 0) << d.name;   // spare bytes are zero
    }
    EXPECT_EQ(musakki_size, fs::file_size("data/tehas2.mod"));
}

// A folder that lacks files is not read at all; the count is of the files it lacks.
TEST_F(DataLoader, MissingFilesAreCountedAndNothingIsLoaded)
{
    fs::remove("data/na_eka.raw");
    fs::remove("data/ratas.raw");
    EXPECT_EQ(readall(), 2);
    EXPECT_EQ(data_tried.front().lacks, "lacks na_eka.raw, ratas.raw");
    for (const data_file& d : data_files)
        EXPECT_EQ(*d.block, nullptr) << d.name;
}

// A file shorter than its consumer reads is rejected; a longer one is accepted.
TEST_F(DataLoader, ShortFilesAreRejectedLongerOnesAccepted)
{
    fs::resize_file("data/dd.raw", 80 * 8000 - 1);
    fs::resize_file("data/quendal.raw", 61440 + 100);
    fs::resize_file("data/kooste.raw", 448 * 47);
    EXPECT_EQ(readall(), 1);
    EXPECT_EQ(data_tried.front().lacks, "dd.raw too short: 639999 bytes, at least 640000 needed");
    fs::resize_file("data/dd.raw", 80 * 8000);
    EXPECT_EQ(readall(), 0);
}

// Without QUENDAL_DATA, from a working directory whose data/ lacks files, the data beside
// the program (the build's) is read, and a line says which folder was passed over.
TEST_F(DataLoader, AnotherWorkingDirectoryReadsTheDataBesideTheProgram)
{
    unsetenv("QUENDAL_DATA");
    fs::remove("data/tehas2.mod");
    testing::internal::CaptureStderr();
    EXPECT_EQ(readall(), 0);
    std::string err = testing::internal::GetCapturedStderr();
    const fs::path build_data = fs::canonical(DEMO_BINARY_DIR) / "data/";
    EXPECT_NE(err.find("passing over data/ (lacks tehas2.mod), reading " + build_data.string()), std::string::npos)
        << err;
    EXPECT_EQ(musakki_size, fs::file_size(fs::path(DEMO_BINARY_DIR) / "data" / "tehas2.mod"));
}

// A file far longer than its consumer reads is refused by its size before it is read: a
// gigabyte in place of a picture or of the module costs neither the time nor the memory.
// The files are sparse, so that the test costs no disk either.
struct long_case {
    const char* name;
    const char* file;
    std::size_t size;
    const char* lacks;   // empty: the data is read
};
std::ostream& operator<<(std::ostream& o, const long_case& c) { return o << c.name; }
class LongDataFile : public DataLoader, public ::testing::WithParamInterface<long_case> {};

TEST_P(LongDataFile, IsRefusedUnreadPastItsLimit)
{
    const long_case& c = GetParam();
    fs::resize_file(fs::path("data") / c.file, c.size);
    testing::internal::CaptureStderr();
    EXPECT_EQ(readall(), *c.lacks ? 1 : 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(data_tried.front().lacks, c.lacks);
    if (!*c.lacks)
        return;
    std::uint8_t* p = nullptr;
    const char* why = nullptr;
    for (const data_file& d : data_files) {
        if (std::strcmp(d.name, c.file) == 0) {
            EXPECT_FALSE(load_whole((std::string("data/") + c.file).c_str(), &p, d.size, d.max_size, nullptr, &why));
        }
    }
    EXPECT_EQ(p, nullptr);
    EXPECT_STREQ(why, std::strchr(c.lacks, ' ') + 1);
}

INSTANTIATE_TEST_SUITE_P(Files, LongDataFile, ::testing::Values(
    long_case{"PictureFourTimesItsSize", "quendal.raw", 4 * 61440, ""},
    long_case{"PictureOneByteMore", "quendal.raw", 4 * 61440 + 1,
              "quendal.raw too long: 245761 bytes, at most 245760 taken"},
    long_case{"VideoOfAGigabyte", "dd.raw", std::size_t{1} << 30,
              "dd.raw too long: 1073741824 bytes, at most 2560000 taken"},
    long_case{"ModuleAsLongAsTheFormatAllows", "tehas2.mod", 5112830, ""},
    long_case{"ModuleOfAGigabyte", "tehas2.mod", std::size_t{1} << 30,
              "tehas2.mod too long: 1073741824 bytes, at most 5112830 taken"}),
    [](const auto& info) { return std::string(info.param.name); });

// Anything but a regular file fails; the loader's own call says so with 1, a file read
// whole with 0.
TEST_F(DataLoader, DirectoryInPlaceOfAFileFails)
{
    fs::remove("data/paa.raw");
    fs::create_directory("data/paa.raw");
    std::uint8_t* p = nullptr;
    const char* why = nullptr;
    EXPECT_FALSE(load_whole("data/paa.raw", &p, 0, LOAD_ANY_SIZE, nullptr, &why));
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(why, nullptr);
    EXPECT_EQ(loadfile("data/paa.raw", &p), 1);
    EXPECT_EQ(p, nullptr);
    ASSERT_EQ(loadfile("data/ratas.raw", &p), 0);
    EXPECT_NE(p, nullptr);
    std::free(p);
}

}  // namespace
