// The data generator as the build runs it: every file, the same bytes on every run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/loader.h"
#include "tests/support/run.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

TEST(Gendata, WritesTheSameElevenFilesAgain)
{
    fs::path dir = fs::temp_directory_path() / ("gendata-" + std::to_string(getpid()));
    fs::remove_all(dir);
    run_result r = run_program({DEMO_BINARY_DIR "/gendata", dir.string()}, DEMO_BINARY_DIR, {}, 120000);
    ASSERT_EQ(r.status, 0) << r.err;
    int files = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        files += e.is_regular_file();
    EXPECT_EQ(files, DATA_FILE_COUNT);
    for (const data_file& d : data_files) {
        fs::path name = d.name;
        std::vector<std::uint8_t> again = read_file(dir / name);
        EXPECT_GE(again.size(), d.size) << name;
        EXPECT_TRUE(again == read_file(fs::path(DEMO_BINARY_DIR) / "data" / name)) << name << " differs between runs";
    }
    fs::remove_all(dir);
}

// The build and the install rules take the data files' names from --list: the loader's
// names, in its order, one a line, and nothing written.
TEST(Gendata, ListsTheLoadersNamesAndWritesNothing)
{
    fs::path dir = fs::temp_directory_path() / ("gendata-list-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    run_result r = run_program({DEMO_BINARY_DIR "/gendata", "--list"}, dir.string(), {}, 10000);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "tehas2.mod\ndd.raw\nna_eka.raw\nna_toka.raw\nonnettomuus.raw\npaa.raw\n"
                     "siunaus.raw\nukko.raw\nratas.raw\nkooste.raw\nquendal.raw\n");
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
    // --list with a folder is a wrong command line.
    EXPECT_EQ(run_program({DEMO_BINARY_DIR "/gendata", "--list", "x"}, DEMO_BINARY_DIR, {}, 10000).status, 2);
}

TEST(Gendata, UsageAndUnwritableFolderFail)
{
    EXPECT_EQ(run_program({DEMO_BINARY_DIR "/gendata"}, DEMO_BINARY_DIR, {}, 10000).status, 2);
    EXPECT_NE(run_program({DEMO_BINARY_DIR "/gendata", "/proc/no/such/dir"}, DEMO_BINARY_DIR, {}, 120000).status, 0);
}

}  // namespace
