// The data search against folder trees in a scratch directory: which place wins, and what
// the report says about every place when none holds all eleven files.
#include "core/datadir.h"
#include "core/loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>
#include <unistd.h>

#include "tests/support/print.h"

namespace fs = std::filesystem;

namespace {

// What a folder holds: nothing (no folder), every file whole, all but two files, every
// file with one too short, none of the files, or a plain file in the folder's place.
enum class holds { absent, all, lacking, short_file, empty, a_file };

struct search_case {
    const char* name;
    holds work;             // data/ below the working directory
    holds beside;           // data/ beside the program
    holds installed;        // the installed data folder
    holds variable;         // the folder QUENDAL_DATA names
    bool variable_set;
    const char* winner;     // how the place that wins is tried; null: none holds everything
    std::vector<const char*> says;   // in the report, when none wins
};
void PrintTo(const search_case& c, std::ostream* os) { *os << c.name; }

const char* const WORK = "below the working directory";
const char* const BESIDE = "beside the program";
const char* const INSTALLED = "installed with the program";
const char* const VARIABLE = "QUENDAL_DATA";

// A tree: root/work is the working directory, root/prefix/bin the program's folder,
// root/mine the folder QUENDAL_DATA names.
struct DataSearch : ::testing::TestWithParam<search_case> {
    fs::path old = fs::current_path();
    fs::path root = fs::temp_directory_path() / ("datasearch-" + std::to_string(getpid()));
    fs::path bin = root / "prefix" / "bin";

    void SetUp() override
    {
        fs::remove_all(root);
        fs::create_directories(root / "work");
        fs::create_directories(bin);
        fs::current_path(root / "work");
    }
    void TearDown() override
    {
        fs::current_path(old);
        fs::remove_all(root);
        data_tried.clear();
    }

    static void fill(const fs::path& dir, holds what)
    {
        if (what == holds::absent)
            return;
        if (what == holds::a_file) {
            fs::create_directories(dir.parent_path());
            std::FILE* f = std::fopen(dir.c_str(), "w");
            std::fclose(f);
            return;
        }
        fs::create_directories(dir);
        for (const data_file& d : data_files) {
            if (what == holds::empty)
                break;
            if (what == holds::lacking && (std::strcmp(d.name, "tehas2.mod") == 0 || std::strcmp(d.name, "ukko.raw") == 0))
                continue;
            fs::copy_file(fs::path(DEMO_BINARY_DIR) / "data" / d.name, dir / d.name);
        }
        if (what == holds::short_file)
            fs::resize_file(dir / "ratas.raw", 1000);
    }

    std::string report()
    {
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* f = open_memstream(&text, &size);
        data_report(f, "demo");
        std::fclose(f);
        std::string s(text, size);
        std::free(text);
        return s;
    }
};

TEST_P(DataSearch, FindsTheFirstPlaceThatHoldsEverything)
{
    const search_case& c = GetParam();
    const std::string mine = (root / "mine").string();
    std::vector<data_place> places = data_places(c.variable_set ? mine.c_str() : nullptr, bin.string());
    for (const data_place& p : places) {
        const std::string how = p.how;
        holds what = how == WORK ? c.work : how == BESIDE ? c.beside : how == INSTALLED ? c.installed : c.variable;
        fill(fs::path(p.dir).parent_path(), what);
    }
    ASSERT_EQ(places.size(), c.variable_set ? 1u : 3u);

    int at = data_search(places);
    if (c.winner) {
        ASSERT_GE(at, 0);
        EXPECT_STREQ(places[static_cast<std::size_t>(at)].how, c.winner);
        return;
    }
    ASSERT_EQ(at, -1);
    data_tried = places;
    const std::string said = report();
    // One line a place, then the hint.
    EXPECT_EQ(static_cast<std::size_t>(std::count(said.begin(), said.end(), '\n')), places.size() + 1) << said;
    for (const data_place& p : places)
        EXPECT_NE(said.find(p.how), std::string::npos) << said;
    for (const char* s : c.says)
        EXPECT_NE(said.find(s), std::string::npos) << "no \"" << s << "\" in:\n" << said;
}

INSTANTIATE_TEST_SUITE_P(Cases, DataSearch, ::testing::Values(
    search_case{"working_directory_first", holds::all, holds::all, holds::all, holds::absent, false, WORK, {}},
    search_case{"beside_the_program", holds::absent, holds::all, holds::all, holds::absent, false, BESIDE, {}},
    search_case{"installed_prefix", holds::absent, holds::absent, holds::all, holds::absent, false, INSTALLED, {}},
    search_case{"partial_folder_earlier_is_passed_over", holds::lacking, holds::short_file, holds::all,
                holds::absent, false, INSTALLED, {}},
    search_case{"variable_before_all", holds::all, holds::all, holds::all, holds::all, true, VARIABLE, {}},
    search_case{"nothing_found_lists_every_place", holds::lacking, holds::short_file, holds::absent, holds::absent,
                false, nullptr,
                {"data/ below the working directory", "lacks tehas2.mod, ukko.raw",
                 "ratas.raw too short: 1000 bytes", "no such folder", "set QUENDAL_DATA"}},
    search_case{"variable_alone_even_when_others_hold_all", holds::all, holds::all, holds::all, holds::lacking, true,
                nullptr, {"QUENDAL_DATA=", "/mine: lacks tehas2.mod, ukko.raw", "unset it"}},
    search_case{"variable_names_a_missing_folder", holds::absent, holds::absent, holds::absent, holds::absent, true,
                nullptr, {"/mine: no such folder"}},
    search_case{"variable_names_a_file", holds::absent, holds::absent, holds::absent, holds::a_file, true, nullptr,
                {"/mine: not a folder"}},
    search_case{"variable_names_an_empty_folder", holds::absent, holds::absent, holds::absent, holds::empty, true,
                nullptr, {"/mine: holds none of the eleven data files"}},
    search_case{"variable_names_a_folder_with_a_short_file", holds::absent, holds::absent, holds::absent,
                holds::short_file, true, nullptr, {"/mine: ratas.raw too short"}}),
    printed_name());

// The working directory's data/ and the program's folder are one place when the program
// runs from its own folder: it is looked at once.
TEST(DataPlaces, OneFolderIsLookedAtOnce)
{
    std::vector<data_place> places = data_places(nullptr, fs::current_path().string());
    ASSERT_GE(places.size(), 1u);
    for (const data_place& p : places)
        EXPECT_STRNE(p.how, BESIDE) << p.dir;
}

}  // namespace
