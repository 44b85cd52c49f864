// The demo program as a user runs it, with the dummy video and audio drivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

const std::string DEMO = DEMO_BINARY_DIR "/demo";

// A scratch folder holding a copy of the generated data/, less some files.
fs::path data_copy(const char* tag, std::initializer_list<const char*> missing)
{
    fs::path dir = fs::temp_directory_path() / (std::string("demo-") + tag + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(fs::path(DEMO_BINARY_DIR) / "data", dir / "data");
    for (const char* m : missing)
        fs::remove(dir / "data" / m);
    return dir;
}

// A bad data folder, named by QUENDAL_DATA as the one place to look: "Problem loading
// datas", then the folder and what it lacks.
TEST(Program, MissingDataFilesAreNamedAndFail)
{
    fs::path dir = data_copy("missing", {"siunaus.raw", "tehas2.mod"});
    run_result r = run_program({DEMO, "-w"}, dir, {{"QUENDAL_DATA", (dir / "data").string()}}, PATIENCE_MS);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Problem loading datas\n");
    EXPECT_NE(r.err.find("QUENDAL_DATA=" + (dir / "data").string() + ": lacks tehas2.mod, siunaus.raw\n"),
              std::string::npos) << r.err;
    fs::remove_all(dir);
}

// A data file too short for its consumer, or far too long (a sparse gigabyte, judged by its
// size and never read), is named in the folder's line.
TEST(Program, DataFileOfTheWrongSizeIsReportedAndFails)
{
    const std::pair<std::uintmax_t, const char*> sizes[] = {
        {1000, "QUENDAL_DATA=data: ratas.raw too short: 1000 bytes, at least 65536 needed\n"},
        {std::uintmax_t{1} << 30, "QUENDAL_DATA=data: ratas.raw too long: 1073741824 bytes, at most 262144 taken\n"}};
    for (const auto& [size, says] : sizes) {
        fs::path dir = data_copy("size", {});
        fs::resize_file(dir / "data" / "ratas.raw", size);
        run_result r = run_program({DEMO}, dir, {{"QUENDAL_DATA", "data"}}, PATIENCE_MS);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Problem loading datas\n");
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        fs::remove_all(dir);
    }
}

// A FIFO in place of a data file is refused at once, like a directory, instead of
// waiting for ever for a writer.
TEST(Program, SpecialFileAmongTheDataIsRefusedAtOnce)
{
    fs::path dir = data_copy("fifo", {"paa.raw"});
    ASSERT_EQ(mkfifo((dir / "data" / "paa.raw").c_str(), 0644), 0);
    run_result r = run_program({DEMO, "-w"}, dir, {{"QUENDAL_DATA", "data"}}, PATIENCE_MS);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Problem loading datas\n");
    EXPECT_NE(r.err.find("paa.raw cannot be read (not a regular file)"), std::string::npos) << r.err;
    fs::remove_all(dir);
}

// The demo started from anywhere: as a link from another folder, and copied into an
// installed tree (prefix/bin beside prefix/share/quendal/data), each from a working
// directory without data/; and the installed tree without its data.
struct found_case {
    const char* name;
    bool installed;        // a copy in prefix/bin, else a link to the build's demo
    bool with_data;        // the installed tree holds its data
    int status;
    std::vector<const char*> says;
};
std::ostream& operator<<(std::ostream& o, const found_case& c) { return o << c.name; }
class ProgramFindsItsData : public ::testing::TestWithParam<found_case> {};

TEST_P(ProgramFindsItsData, FromAnyWorkingDirectory)
{
    const found_case& c = GetParam();
    fs::path root = fs::temp_directory_path() / ("demo-anywhere-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "work");
    fs::create_directories(root / "prefix" / "bin");
    fs::path program = root / "prefix" / "bin" / "quendal";
    if (c.installed)
        fs::copy_file(DEMO, program);
    else
        fs::create_symlink(DEMO, program);
    if (c.with_data) {
        fs::create_directories(root / "prefix" / "share" / "quendal");
        fs::copy(fs::path(DEMO_BINARY_DIR) / "data", root / "prefix" / "share" / "quendal" / "data",
                 fs::copy_options::recursive);
    }
    // Found, the demo plays (its sound is heard) until the stop signal and ends with 0;
    // not found, it ends by itself.
    bool heard = false;
    run_result r = run_until_heard({program.string()}, root / "work", {{"QUENDAL_DATA", ""}}, heard);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(heard, c.status == 0) << r.err;
    for (const char* s : c.says)
        EXPECT_NE(r.err.find(s), std::string::npos) << "no \"" << s << "\" in:\n" << r.err;
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramFindsItsData, ::testing::Values(
    found_case{"link_from_elsewhere", false, false, 0, {}},
    found_case{"installed_tree", true, true, 0, {}},
    found_case{"installed_tree_without_data", true, false, 1,
               {"data/ below the working directory (", "/prefix/bin/data/ beside the program: no such folder",
                "/prefix/share/quendal/data/ installed with the program: no such folder", "set QUENDAL_DATA"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A display number with no X server behind it (no socket of that number).
std::string silent_display()
{
    int n = 250;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
        n++;
    return ":" + std::to_string(n);
}

// No display to show the picture on and no video driver chosen: one line, exit 1, instead
// of playing unseen, naming what failed. DISPLAY unset and no Wayland socket, DISPLAY
// naming a display that no X server answers, or something that is no display's name.
struct no_display_case {
    const char* name;
    std::string (*display)();   // DISPLAY's value
    const char* says;           // the line after "demo: " and, where DISPLAY is set, its value
};
void PrintTo(const no_display_case& c, std::ostream* os) { *os << c.name; }
class NoDisplay : public ::testing::TestWithParam<no_display_case> {};

TEST_P(NoDisplay, IsToldInOneLine)
{
    const std::string display = GetParam().display();
    run_result r = run_program({DEMO}, DEMO_BINARY_DIR,
                               {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", display}, {"WAYLAND_DISPLAY", ""},
                                {"XDG_RUNTIME_DIR", fs::temp_directory_path().string()}},
                               PATIENCE_MS);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    const std::string says = display.empty() ? std::string("demo: ") + GetParam().says
                                             : "demo: cannot open display " + display + ": " + GetParam().says;
    EXPECT_EQ(r.err.rfind(says, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoDisplay,
    ::testing::Values(no_display_case{"Unset", [] { return std::string(); }, "no display to open"},
                      no_display_case{"NobodyAnswers", silent_display, "no X server there takes a connection"},
                      no_display_case{"NotADisplayName", [] { return std::string("nonsense"); }, "not a display name"}),
    [](const auto& info) { return std::string(info.param.name); });

// A video driver chosen by the user is taken as it is, whatever DISPLAY says.
TEST(Program, ChosenVideoDriverPlaysWithoutTheDisplay)
{
    bool heard = false;
    run_result r = run_until_heard({DEMO}, DEMO_BINARY_DIR,
                                   {{"SDL_VIDEODRIVER", "dummy"}, {"DISPLAY", silent_display()}}, heard);
    EXPECT_TRUE(heard) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}

// --help names the options and every key the demo answers.
TEST(Program, HelpListsEveryKey)
{
    run_result r = run_program({DEMO, "--help"}, DEMO_BINARY_DIR, {}, PATIENCE_MS);
    EXPECT_EQ(r.status, 0);
    for (const char* key : {"--start POS", "--loop", "Right ", "Left ", "Home ", "Space ", "F12 ", "Up, Down ",
                            "  M ", "  K, J ", "--audio-delay MS", "Escape or any mouse button"})
        EXPECT_NE(r.out.find(key), std::string::npos) << key;
}

// A start position that is no position of the show, or an audio delay that is no number
// of milliseconds in its range: one line, exit status 2, and nothing started.
struct bad_start {
    const char* name;
    std::vector<std::string> args;
    const char* says;
};
void PrintTo(const bad_start& c, std::ostream* os) { *os << c.name; }

class ProgramBadStart : public ::testing::TestWithParam<bad_start> {};

TEST_P(ProgramBadStart, IsToldInOneLineAndNothingStarts)
{
    std::vector<std::string> argv = {DEMO, "-w"};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    run_result r = run_program(argv, DEMO_BINARY_DIR, {}, PATIENCE_MS);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramBadStart,
    ::testing::Values(bad_start{"NotANumber", {"--start", "plasma"}, "not 'plasma'"},
                      bad_start{"Negative", {"--start", "-5"}, "not '-5'"},
                      bad_start{"Empty", {"--start="}, "not ''"},
                      bad_start{"Missing", {"--start"}, "--start wants a music position"},
                      bad_start{"TheEnd", {"--start", "2548"}, "2548 is outside the show"},
                      bad_start{"RowPastTheLastOrder", {"--start", "2570"}, "2570 is outside the show"},
                      bad_start{"PastTheOrders", {"--start", "12800"}, "not '12800'"},
                      bad_start{"DelayNotANumber", {"--audio-delay", "soon"}, "not 'soon'"},
                      bad_start{"DelayMissing", {"--audio-delay"}, "--audio-delay wants milliseconds"},
                      bad_start{"DelayTooLate", {"--audio-delay", "5001"}, "not '5001'"},
                      bad_start{"DelayTooEarly", {"--audio-delay=-1001"}, "not '-1001'"},
                      bad_start{"DelaySignAlone", {"--audio-delay=-"}, "not '-'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Standard output a pipe whose reader has gone (demo | true): the demo runs and ends with
// its own exit code instead of dying of SIGPIPE when it writes there.
TEST(Program, ClosedStandardOutputDoesNotKillTheDemo)
{
    const fs::path sound = fs::temp_directory_path() / ("closed-stdout-" + std::to_string(getpid()) + ".raw");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(0);
        for (const auto& [k, v] : disk_audio(sound))
            setenv(k.c_str(), v.c_str(), 1);
        if (chdir(DEMO_BINARY_DIR) != 0)
            _exit(126);
        execl(DEMO_BINARY_DIR "/demo", "demo", "-w", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    EXPECT_TRUE(wait_for_sound(sound, pid)) << "the show did not start";
    kill(pid, SIGTERM);
    int status = wait_program(pid, PATIENCE_MS);
    if (status == -2) {
        kill(pid, SIGKILL);
        wait_program(pid, PATIENCE_MS);
    }
    fs::remove(sound);
    EXPECT_EQ(status, 0);
}

// The demo opens its sound device itself: it reads nothing from standard input, where a
// device menu's answer "0" (no sound) waits in vain, and prints nothing on standard output
// while it plays. It is stopped once the sound device (SDL's disk driver) has written the
// music, which starts after the whole start-up.
TEST(Program, PlaysWithoutReadingOrPrintingAnything)
{
    const fs::path dir = fs::temp_directory_path() / ("demo-quiet-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path sound = dir / "sound.raw", out = dir / "out";
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(write(in[1], "0\n", 2), 2);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        if (chdir(DEMO_BINARY_DIR) != 0)
            _exit(126);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);
        execl(DEMO_BINARY_DIR "/demo", "demo", "-w", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[1]);
    // The start-up (the data, the jump snapshots) takes about half a second on an idle
    // machine; two minutes bound a loaded one and a sanitizer's build. The device writes
    // silence while the music has not started: the music is the first byte that is not 0.
    auto played = [&] {
        std::ifstream f(sound, std::ios::binary);
        f.seekg(0, std::ios::end);
        const std::streamoff size = f.tellg();
        f.seekg(size > 65536 ? size - 65536 : 0);
        std::istreambuf_iterator<char> at(f), end;
        return std::any_of(at, end, [](char c) { return c != 0; });
    };
    int status = -2;
    for (int i = 0; i < 12000 && status == -2 && !played(); i++)
        status = wait_program(pid, 10);
    ASSERT_EQ(status, -2) << "the demo ended before it played";
    const bool heard = played();
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_program(pid, 20000), 0);
    ASSERT_TRUE(heard) << "no music within two minutes";
    char left[2] = {};
    EXPECT_EQ(read(in[0], left, sizeof left), 2) << "standard input was read";
    close(in[0]);
    EXPECT_EQ(fs::file_size(out), 0u) << "something on standard output";
    fs::remove_all(dir);
}

// The whole show as a user runs it: the song reaches position 2548 after 197.6 s of
// music, and the demo ends there by itself with exit code 0 (on a busy machine, later:
// the limit is the test's own, far past it).
TEST(Program, EndsByItselfAtTheEndOfTheSong)
{
    auto start = std::chrono::steady_clock::now();
    run_result r = run_program({DEMO, "-w"}, DEMO_BINARY_DIR, {}, 540000);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 0) << r.err;
    // The music clock is the audio device's: it cannot reach the end much sooner.
    EXPECT_GT(seconds, 150.0);
}

// Ctrl-C or kill at any moment ends the demo as Escape does, with status 0: at moments
// of its start-up, while it loads its data and SDL starts (where SDL's own handlers once
// swallowed the signal and the whole show played), and mid-run, once its music is heard.
// A lost signal means a show of minutes; the limit is far below that.
struct stop_case {
    const char* name;
    int sig;
    int after_ms;   // after the start; 0: once the music is heard
};
std::ostream& operator<<(std::ostream& o, const stop_case& c) { return o << c.name; }
class ProgramStop : public ::testing::TestWithParam<stop_case> {};

TEST_P(ProgramStop, EndsTheDemoCleanlyAtOnce)
{
    const stop_case& c = GetParam();
    const fs::path sound = fs::temp_directory_path() / ("stop-" + std::to_string(getpid()) + ".raw");
    pid_t pid = spawn_program({DEMO, "-w"}, DEMO_BINARY_DIR, disk_audio(sound));
    if (c.after_ms > 0) {
        ASSERT_EQ(wait_program(pid, c.after_ms), -2) << "ended before the signal";
    } else {
        ASSERT_TRUE(wait_for_sound(sound, pid)) << "the show did not start";
    }
    kill(pid, c.sig);
    int status = wait_program(pid, PATIENCE_MS);
    if (status == -2) {
        kill(pid, SIGKILL);
        wait_program(pid, PATIENCE_MS);
    }
    fs::remove(sound);
    ASSERT_NE(status, -2) << "the signal was lost";
    // A signal that comes before main, while the process still starts, ends it by
    // its default action; from main on, the demo ends as on Escape.
    if (c.after_ms == 0 || status != 128 + c.sig) {
        EXPECT_EQ(status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramStop, ::testing::Values(
    stop_case{"interrupt_at_20_ms", SIGINT, 20},
    stop_case{"terminate_at_60_ms", SIGTERM, 60},
    stop_case{"interrupt_at_120_ms", SIGINT, 120},
    stop_case{"terminate_at_200_ms", SIGTERM, 200},
    stop_case{"interrupt_mid_run", SIGINT, 0},
    stop_case{"terminate_mid_run", SIGTERM, 0}),
    [](const auto& info) { return std::string(info.param.name); });


// The frame loop's priority: raised to nice -10 where the system allows it, as from root;
// where it does not (no CAP_SYS_NICE, and a nice limit of 0, as for a user), and where the
// demo was started niced, it stays as it was, and the show plays either way.
struct priority_case {
    const char* name;
    int started_at;      // the nice value the demo is started with
    bool may_raise;      // keeps the right to lower its nice value, if the test has it
    bool raised;         // its main thread at -10, where it may
};
std::ostream& operator<<(std::ostream& o, const priority_case& c) { return o << c.name; }
class ProgramPriority : public ::testing::TestWithParam<priority_case> {};

// The nice value of pid's main thread: field 19 of /proc/PID/stat, counted from the
// state (field 3) after the name, which may hold spaces.
int nice_of(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 19; i++)
        fields >> field;
    return std::stoi(field);
}

// Whether this process may lower a nice value: tried in a child of its own.
bool may_lower_nice()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(setpriority(PRIO_PROCESS, 0, -10) == 0 ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_P(ProgramPriority, FrameLoopIsRaisedWhereTheSystemAllowsIt)
{
    const priority_case& c = GetParam();
    const bool allowed = c.may_raise && may_lower_nice();
    const fs::path sound = fs::temp_directory_path() / ("priority-" + std::to_string(getpid()) + ".raw");
    const pid_t pid = spawn_program({DEMO, "-w"}, DEMO_BINARY_DIR, disk_audio(sound, {{"SDL_VIDEODRIVER", "dummy"}}),
                                    "/dev/null", "/dev/null", "", [&c] {
                                        if (c.started_at != 0 && setpriority(PRIO_PROCESS, 0, c.started_at) != 0)
                                            _exit(125);
                                        if (!c.may_raise) {
                                            // Root's right to lower nice values, gone from what it
                                            // may ever hold again, and the limit a user has.
                                            static_cast<void>(prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0));
                                            const rlimit none{0, 0};
                                            if (setrlimit(RLIMIT_NICE, &none) != 0)
                                                _exit(125);
                                        }
                                    });
    ASSERT_TRUE(wait_for_sound(sound, pid)) << "the show did not start";
    const int nice = nice_of(pid);
    kill(pid, SIGTERM);
    const int status = wait_program(pid, PATIENCE_MS);
    fs::remove(sound);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(nice, c.raised && allowed ? -10 : c.started_at) << (allowed ? "allowed" : "not allowed");
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramPriority, ::testing::Values(
    priority_case{"at_the_default_where_it_may", 0, true, true},
    priority_case{"at_the_default_without_the_right", 0, false, false},
    priority_case{"started_niced", 5, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef __SANITIZE_ADDRESS__
// Under an address-space limit (ulimit -v) the threads the sound or its no-sound clock
// need cannot be made: each limit ends the demo with status 1 and lines that say why, or
// the show moves (its pictures change, seen through the preloaded flip spy) until a stop
// signal ends it, never a still picture for good. Not in the sanitizer build, whose
// shadow memory needs far more address space than these limits.
TEST(Program, UnderAnAddressSpaceLimitTheShowMovesOrEndsWithStatusOne)
{
    for (int mb : {36, 40, 44, 48, 52}) {
        SCOPED_TRACE(std::to_string(mb) + " MB");
        const std::string base = "/tmp/limit-" + std::to_string(getpid()) + "-" + std::to_string(mb);
        const pid_t pid = spawn_program(
            {"/bin/bash", "-c", "ulimit -v " + std::to_string(mb * 1024) + " && exec ./demo -w"}, DEMO_BINARY_DIR,
            {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"},
             {"LD_PRELOAD", DEMO_BINARY_DIR "/libflip_spy.so"}, {"AV_SPY_OUT", base + ".spy"}},
            "/dev/null", base + ".err");
        auto pictures = [&] {
            std::ifstream f(base + ".spy");
            return static_cast<int>(std::count(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>(), '\n'));
        };
        // A second of the show's pictures at 50 a second.
        ASSERT_TRUE(wait_until([&] { return program_ended(pid) || pictures() >= 50; }));
        const bool moved = !program_ended(pid);
        if (moved)
            kill(pid, SIGTERM);
        const int status = wait_program(pid, PATIENCE_MS);
        std::ifstream f(base + ".err");
        const std::string err((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::printf("%d MB: %s, status %d\n%s", mb, moved ? "moved" : "ended", status, err.c_str());
        EXPECT_EQ(status, moved ? 0 : 1) << err;
        if (!moved) {
            EXPECT_EQ(err.rfind("demo: ", 0), 0u) << err;
        }
        fs::remove(base + ".spy");
        fs::remove(base + ".err");
    }
}
#endif

}  // namespace
