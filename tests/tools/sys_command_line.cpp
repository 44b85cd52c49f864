// Every program's shared command line: --help and --version answer and start nothing, an
// unknown option is named in one line with the usage and exit status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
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

// Started with descriptors 0, 1 and 2 closed, every program takes them first, so that no
// file it opens lands there, where its messages would go into the file. Each is caught
// holding a FIFO of the test's, its output or a data file it reads, with what it has
// opened by then: the FIFO above the three, the three on /dev/null.
enum class fifo_role { output, outputs_in_folder, inputs_in_folder };
struct fifo_case {
    const char* name;
    const char* program;
    fifo_role role;
};
void PrintTo(const fifo_case& c, std::ostream* os) { *os << c.name; }
class ClosedDescriptors : public ::testing::TestWithParam<fifo_case> {};

std::string link_of(pid_t pid, int fd)
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec).string();
}

TEST_P(ClosedDescriptors, AreTakenBeforeAnythingIsOpened)
{
    namespace fs = std::filesystem;
    const fifo_case& c = GetParam();
    const std::string bin = DEMO_BINARY_DIR;
    const fs::path dir = fs::temp_directory_path() / ("fds-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "fifos");
    // The FIFOs: one output, or every data file's name in a folder.
    std::vector<std::string> names = {"out.wav"};
    if (c.role != fifo_role::output) {
        std::istringstream list(run_shell(bin + "/gendata --list"));
        names.clear();
        for (std::string n; std::getline(list, n);)
            names.push_back(n);
        ASSERT_EQ(names.size(), 11u);
    }
    std::vector<int> ends;
    for (const std::string& n : names) {
        const fs::path p = dir / "fifos" / n;
        ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
        // A reader that never reads, or a writer that never writes: the program opens its
        // end and then waits.
        ends.push_back(
            open(p.c_str(), O_CLOEXEC | (c.role == fifo_role::inputs_in_folder ? O_RDWR : O_RDONLY | O_NONBLOCK)));
        ASSERT_GE(ends.back(), 0);
    }
    std::vector<std::string> argv = {bin + "/" + c.program};
    if (c.role == fifo_role::output && std::string(c.program) == "demo-capture")
        argv.insert(argv.end(), {"--wav", (dir / "fifos" / "out.wav").string()});
    else if (c.role == fifo_role::output)
        argv.insert(argv.end(), {bin + "/data/tehas2.mod", (dir / "fifos" / "out.wav").string()});
    else if (c.role == fifo_role::outputs_in_folder)
        argv.push_back((dir / "fifos").string());
    else
        argv.insert(argv.end(), {(dir / "fifos").string(), (dir / "sheets").string()});
    const pid_t pid = spawn_program(argv, dir, {}, "", "", "");

    std::string fifo_at;
    const std::string proc = "/proc/" + std::to_string(pid);
    wait_until([&] {
        // Not before the exec, while the child still holds the test's ends.
        std::error_code ec;
        if (!fs::equivalent(proc + "/exe", argv[0], ec))
            return program_ended(pid);
        for (const auto& e : fs::directory_iterator(proc + "/fd", ec)) {
            const std::string to = link_of(pid, std::stoi(e.path().filename().string()));
            if (to.rfind((dir / "fifos").string(), 0) == 0)
                fifo_at = e.path().filename().string();
        }
        return !fifo_at.empty() || program_ended(pid);
    });
    ASSERT_FALSE(fifo_at.empty()) << c.program << " ended without opening the FIFO";
    for (int fd = 0; fd < 3; fd++)
        EXPECT_EQ(link_of(pid, fd), "/dev/null") << "descriptor " << fd << "; the FIFO is at " << fifo_at;
    kill(pid, SIGKILL);
    wait_program(pid, PATIENCE_MS);
    for (int e : ends)
        close(e);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ClosedDescriptors,
    ::testing::Values(fifo_case{"demo_capture", "demo-capture", fifo_role::output},
                      fifo_case{"modrender", "modrender", fifo_role::output},
                      fifo_case{"gendata", "gendata", fifo_role::outputs_in_folder},
                      fifo_case{"datasheet", "datasheet", fifo_role::inputs_in_folder}),
    [](const auto& info) { return std::string(info.param.name); });

// Standard output closed stays a failed write for a tool whose output goes there: one line
// that says so, and exit status 1, not output thrown away.
struct stdout_case {
    const char* name;
    std::vector<std::string> args;   // the program first
};
void PrintTo(const stdout_case& c, std::ostream* os) { *os << c.name; }
class ClosedStandardOutput : public ::testing::TestWithParam<stdout_case> {};

TEST_P(ClosedStandardOutput, IsAFailedWrite)
{
    const stdout_case& c = GetParam();
    const std::string err = std::filesystem::temp_directory_path() / ("closed-out-" + std::to_string(getpid()));
    std::vector<std::string> argv = c.args;
    argv[0] = std::string(DEMO_BINARY_DIR) + "/" + argv[0];
    const pid_t pid = spawn_program(argv, DEMO_BINARY_DIR, {}, "", err);
    EXPECT_EQ(wait_program(pid, PATIENCE_MS), 1);
    std::ifstream f(err);
    std::string line;
    std::getline(f, line);
    std::filesystem::remove(err);
    EXPECT_EQ(line, c.args[0] + ": cannot write standard output: Bad file descriptor");
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ClosedStandardOutput,
    ::testing::Values(stdout_case{"ModrenderWav", {"modrender", "--seconds", "1", "data/tehas2.mod", "-"}},
                      stdout_case{"CaptureStill", {"demo-capture", "--still", "100", "-"}},
                      stdout_case{"Help", {"modrender", "--help"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
