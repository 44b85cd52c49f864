// Every program's shared command line: --help and --version answer and start nothing, an
// unknown option is named in one line with the usage and exit status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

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

// "MAJOR.MINOR.PATCH\n"
bool is_version(const std::string& s)
{
    int dots = 0;
    bool digit = false;
    for (std::size_t i = 0; i + 1 < s.size(); i++) {
        if (std::isdigit(static_cast<unsigned char>(s[i])))
            digit = true;
        else if (s[i] == '.' && digit && dots < 2)
            dots++, digit = false;
        else
            return false;
    }
    return dots == 2 && digit && s.back() == '\n';
}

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
    const std::string head = name + " (Quendal by Tovu & Kestrow) ";
    ASSERT_EQ(v.out.rfind(head, 0), 0u) << v.out;
    EXPECT_TRUE(is_version(v.out.substr(head.size()))) << v.out;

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

// Installed, the programs carry other names (quendal, quendal-capture, ...): every message
// a program prints as it runs begins with the name it was started under. Each runs under
// such a name from a link and fails for want of its input, saying so in every line.
struct named_case {
    const char* name;      // the installed name, a link to the build's program
    const char* program;
    std::vector<std::string> args;
};
void PrintTo(const named_case& c, std::ostream* os) { *os << c.name; }
class InstalledName : public ::testing::TestWithParam<named_case> {};

TEST_P(InstalledName, BeginsEveryMessage)
{
    const named_case& c = GetParam();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("names-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::filesystem::path link = dir / c.name;
    std::filesystem::create_symlink(std::string(DEMO_BINARY_DIR) + "/" + c.program, link);
    std::vector<std::string> argv = {link.string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    run_result r = run_program(argv, dir,
                               {{"QUENDAL_DATA", (dir / "no-data").string()}, {"SDL_VIDEODRIVER", "dummy"},
                                {"SDL_AUDIODRIVER", "dummy"}},
                               60000);
    EXPECT_EQ(r.status, 1) << r.err;
    ASSERT_FALSE(r.err.empty());
    for (std::size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1)
        EXPECT_EQ(r.err.compare(at, std::strlen(c.name) + 2, std::string(c.name) + ": "), 0) << r.err;
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, InstalledName,
    ::testing::Values(named_case{"quendal", "demo", {"-w"}},
                      named_case{"quendal-capture", "demo-capture", {"--hash"}},
                      named_case{"quendal-modrender", "modrender", {"no-such.mod", "out.wav"}},
                      named_case{"quendal-datasheet", "datasheet", {"no-data", "sheets"}}),
    [](const auto& info) {
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), '-', '_');
        return n;
    });

}  // namespace
