// Every program's shared command line: --help and --version answer and start nothing, an
// unknown option is named in one line with the usage and exit status 2.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/run.h"

namespace {

struct program_case {
    const char* name;
    bool reads_data;   // its help says where the demo's data is looked for
};
void PrintTo(const program_case& c, std::ostream* os) { *os << c.name; }
class CommandLine : public ::testing::TestWithParam<program_case> {};

run_result run(const std::string& program, const std::string& arg)
{
    // From a folder without data/ and without a display, so that a program that started
    // in spite of --help would fail or wait.
    return run_program({std::string(DEMO_BINARY_DIR) + "/" + program, arg}, "/",
                       {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ""}}, 20000);
}

std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

TEST_P(CommandLine, HelpVersionAndUnknownOption)
{
    const std::string name = GetParam().name;
    for (const char* help : {"--help", "-h"}) {
        run_result r = run(name, help);
        EXPECT_EQ(r.status, 0) << help << ": " << r.err;
        EXPECT_EQ(first_line(r.out).rfind("usage: " + name + " ", 0), 0u) << help << ": " << r.out;
        EXPECT_NE(r.out.find("Exit status: 0"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("QUENDAL_DATA") != std::string::npos, GetParam().reads_data) << r.out;
        EXPECT_EQ(r.err, "");
    }

    run_result v = run(name, "--version");
    EXPECT_EQ(v.status, 0) << v.err;
    EXPECT_TRUE(std::regex_match(v.out, std::regex(name + R"( \(Quendal by Tovu & Kestrow\) \d+\.\d+\.\d+\n)")))
        << v.out;

    run_result u = run(name, "--frobnicate");
    EXPECT_EQ(u.status, 2);
    EXPECT_EQ(u.out, "");
    EXPECT_EQ(first_line(u.err), name + ": unknown option '--frobnicate'");
    EXPECT_NE(u.err.find("\nusage: " + name + " "), std::string::npos) << u.err;
}

INSTANTIATE_TEST_SUITE_P(Programs, CommandLine,
                         ::testing::Values(program_case{"demo", true}, program_case{"demo-capture", true},
                                           program_case{"modrender", false}, program_case{"datasheet", false},
                                           program_case{"gendata", false}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             return n == "demo-capture" ? std::string("demo_capture") : n;
                         });

// The demo refuses whatever is not its own: an option that merely begins with -w, and a
// file name.
TEST(DemoCommandLine, RefusesWhatIsNotItsOwn)
{
    run_result r = run("demo", "-wx");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(first_line(r.err), "demo: unknown option '-wx'");
    r = run("demo", "show.mp4");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(first_line(r.err), "demo: unexpected argument 'show.mp4'");
}

}  // namespace
