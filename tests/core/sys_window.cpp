// The demo in a real window on a virtual X server (Xvfb): size, title, black bands,
// Escape ends it, a close request does not; full screen on screens of several sizes, with
// and without a window manager.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/print.h"
#include "tests/support/pulse.h"
#include "tests/support/run.h"

namespace {

const char* const TITLE = "Quendal by Tovu & Kestrow";

std::string xdotool(const std::string& display, const std::string& args)
{
    // Bounded, so that a window that never appears fails the test instead of hanging it.
    std::string cmd = "DISPLAY=" + display + " timeout " + std::to_string(PATIENCE_MS / 1000) + " xdotool " + args +
                      " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof line, p))
            out += line;
        pclose(p);
    }
    return out;
}

// One Xvfb server and one demo per test.
struct Window : ::testing::Test {
    std::string display;
    pid_t xvfb = 0;
    pid_t demo = 0;
    pid_t wm = 0;
    Display* dpy = nullptr;
    ::Window win = 0;
    std::map<std::string, std::string> demo_env{{"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", "dummy"}};

    void SetUp() override { start_xvfb("800x600x24"); }

    void start_xvfb(const std::string& screen)
    {
        // Xvfb picks a free display itself and writes its number to standard output.
        std::string numfile = std::filesystem::temp_directory_path() / ("xvfb-" + std::to_string(getpid()));
        xvfb = spawn_program({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"},
                             "/", {}, numfile);
        // The number comes once the server takes connections.
        wait_until([&] {
            std::ifstream f(numfile);
            std::string n;
            if (std::getline(f, n) && !n.empty()) {
                display = ":" + n;
                dpy = XOpenDisplay(display.c_str());
            }
            return dpy != nullptr || program_ended(xvfb);
        });
        std::filesystem::remove(numfile);
        ASSERT_NE(dpy, nullptr) << "Xvfb did not start";
    }

    void start_demo(const std::vector<std::string>& argv, const std::filesystem::path& dir = DEMO_BINARY_DIR,
                    const std::string& out = "/dev/null", const std::string& err = "/dev/null",
                    const std::string& in = "")
    {
        demo_env["DISPLAY"] = display;
        demo = spawn_program(argv, dir, demo_env, out, err, in);
        // A search that meets a window going away (a window manager starting) ends empty.
        wait_until([&] {
            std::string id = xdotool(display, std::string("search --sync --name '") + TITLE + "'");
            win = static_cast<::Window>(std::strtoul(id.c_str(), nullptr, 10));
            return win != 0 || program_ended(demo);
        });
        ASSERT_NE(win, 0u) << "no window titled " << TITLE;
    }

    // Waits until the window has shown count pictures after the one on it now, each
    // drawn by a frame-loop pass that read the events sent before this call: proof that
    // the demo goes on. False when it ends first.
    bool shows_new_pictures(int count)
    {
        XSync(dpy, False);
        int w = 0, h = 0;
        std::vector<std::uint8_t> last = grab(w, h);
        int seen = 0;
        wait_until([&] {
            if (program_ended(demo))
                return true;
            std::vector<std::uint8_t> now = grab(w, h);
            if (now != last) {
                seen++;
                last = std::move(now);
            }
            return seen >= count;
        });
        return seen >= count && !program_ended(demo);
    }

    void TearDown() override
    {
        if (demo && wait_program(demo, 0) == -2) {
            kill(demo, SIGKILL);
            wait_program(demo, PATIENCE_MS);
        }
        if (wm) {
            kill(wm, SIGTERM);
            wait_program(wm, PATIENCE_MS);
        }
        if (dpy)
            XCloseDisplay(dpy);
        if (xvfb) {
            kill(xvfb, SIGTERM);
            wait_program(xvfb, PATIENCE_MS);
        }
    }

    // Grey level (the green byte) of every pixel of the window.
    std::vector<std::uint8_t> grab(int& w, int& h)
    {
        XWindowAttributes a;
        XGetWindowAttributes(dpy, win, &a);
        w = a.width;
        h = a.height;
        std::vector<std::uint8_t> g;
        XImage* img = XGetImage(dpy, win, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
        if (!img)
            return g;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                g.push_back(static_cast<std::uint8_t>((XGetPixel(img, x, y) >> 8) & 0xFF));
        XDestroyImage(img);
        return g;
    }
};

TEST_F(Window, OpensWithTitleAndBlackBands)
{
    start_demo({DEMO_BINARY_DIR "/demo", "-w"});
    int w = 0, h = 0;
    std::vector<std::uint8_t> g;
    bool drawn = false;
    wait_until([&] {   // until the first frame is shown
        g = grab(w, h);
        for (int y = 48; y < 432 && !drawn && g.size() == 640u * 480u; y++)
            for (int x = 0; x < 640 && !drawn; x++)
                drawn = g[static_cast<std::size_t>(y) * 640 + x] != 0;
        return drawn || program_ended(demo);
    });
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    EXPECT_TRUE(drawn) << "the picture never appeared";
    for (int y : {0, 20, 47, 432, 460, 479})
        for (int x = 0; x < 640; x++)
            ASSERT_EQ(g[static_cast<std::size_t>(y) * 640 + x], 0) << "band pixel " << x << "," << y;
}

// Where OpenGL would draw with the processor (Mesa's llvmpipe: forced here, as on a
// machine without a graphics device such as CI's), the demo presents through SDL's
// software renderer. Through llvmpipe, about one window in a hundred destroyed from
// outside crashed the demo instead of ending it with its line.
TEST_F(Window, PresentsWithoutOpenGLWhereItWouldDrawWithTheProcessor)
{
    demo_env["LIBGL_ALWAYS_SOFTWARE"] = "1";
    start_demo({DEMO_BINARY_DIR "/demo", "-w"});
    ASSERT_TRUE(shows_new_pictures(2)) << "the show does not run";
    std::ifstream maps("/proc/" + std::to_string(demo) + "/maps");
    std::string line;
    int mapped = 0;
    while (std::getline(maps, line)) {
        mapped++;
        EXPECT_EQ(line.find("_dri.so"), std::string::npos) << line;
        EXPECT_EQ(line.find("libGLX"), std::string::npos) << line;
    }
    EXPECT_GT(mapped, 0) << "no mappings read";
}

TEST_F(Window, EscapeEndsTheDemoAndACloseRequestDoesNot)
{
    start_demo({DEMO_BINARY_DIR "/demo", "-w"});

    Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = protocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, win, False, NoEventMask, &ev);
    EXPECT_TRUE(shows_new_pictures(3)) << "a close request ended the demo";

    xdotool(display, "windowfocus --sync " + std::to_string(win));
    xdotool(display, "key Escape");
    // The sanitizer build checks for leaks at exit, and the machine may be busy.
    EXPECT_EQ(wait_program(demo, PATIENCE_MS), 0);
}

std::string file_text(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Paused, Left shows the start of the scene exactly as the show from the start draws it,
// and F12 writes that picture: the capture's still of the same position, byte for byte.
TEST_F(Window, F12WritesThePictureAsShownWhichIsTheCapturesStill)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("f12-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    start_demo({DEMO_BINARY_DIR "/demo", "-w", "--start", "1150"}, dir, (dir / "out").string());
    xdotool(display, "windowfocus --sync " + std::to_string(win));
    // The keys are taken in the order sent, however many come in one pass: paused no
    // later than the jump lands, the picture stays the landing's until F12 writes it.
    xdotool(display, "key space");
    xdotool(display, "key Left");   // 1150 is far into the plasma scene: to its start, 800
    xdotool(display, "key F12");
    const std::filesystem::path shot = dir / "quendal-800.png";
    const std::filesystem::path again = dir / "quendal-800-2.png";
    auto written = [&](const std::filesystem::path& p) {
        return wait_until([&] { return std::filesystem::exists(p) || program_ended(demo); });
    };
    written(shot);
    xdotool(display, "key F12");   // the same picture again, under the next free name
    written(again);
    xdotool(display, "key Escape");
    EXPECT_EQ(wait_program(demo, PATIENCE_MS), 0);
    ASSERT_TRUE(std::filesystem::exists(shot)) << "no picture written";
    EXPECT_EQ(file_text(dir / "out"), "quendal-800.png\nquendal-800-2.png\n");

    run_result still = run_program({DEMO_BINARY_DIR "/demo-capture", "--still", "800", (dir / "still.png").string()},
                                   DEMO_BINARY_DIR, {}, PATIENCE_MS);
    ASSERT_EQ(still.status, 0) << still.err;
    const std::string png = file_text(shot);
    EXPECT_GT(png.size(), 1000u);
    EXPECT_TRUE(png == file_text(dir / "still.png")) << "the picture differs from demo-capture --still 800";
    EXPECT_TRUE(png == file_text(again));
    std::filesystem::remove_all(dir);
}

// Without fork (a full process table) the landings are made in the demo's own process,
// one line says so, and a start far into the show lands there: F12 names the position.
TEST_F(Window, StartLandsWhereAskedWhenNoProcessCanBeForked)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("nofork-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    demo_env["LD_PRELOAD"] = FORK_FAILS_SHIM;
    // The sanitizers' runtime would ask to come before the preloaded library.
    const char* asan = std::getenv("ASAN_OPTIONS");
    demo_env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    start_demo({DEMO_BINARY_DIR "/demo", "-w", "--start", "2400"}, dir, (dir / "out").string(), (dir / "err").string());
    xdotool(display, "windowfocus --sync " + std::to_string(win));
    xdotool(display, "key F12");
    wait_until([&] { return file_text(dir / "out").find('\n') != std::string::npos || program_ended(demo); });
    xdotool(display, "key Escape");
    EXPECT_EQ(wait_program(demo, PATIENCE_MS), 0);
    const std::string name = file_text(dir / "out");
    int position = -1;
    ASSERT_EQ(std::sscanf(name.c_str(), "quendal-%d.png", &position), 1) << name;
    EXPECT_GE(position, 2400) << name;
    EXPECT_LT(position, 2548) << name;
    const std::string err = file_text(dir / "err");
    EXPECT_NE(err.find("the jumps' landings are made in this process: cannot start their process: "),
              std::string::npos) << err;
    std::filesystem::remove_all(dir);
}

// A picture that cannot be written: one line on standard error, and the show goes on.
TEST_F(Window, F12IntoAFolderThatCannotTakeFilesSaysSoAndGoesOn)
{
    const std::filesystem::path log = std::filesystem::temp_directory_path() / ("f12-" + std::to_string(getpid()) + ".err");
    // Not even root creates files in /proc.
    start_demo({DEMO_BINARY_DIR "/demo", "-w", "--start", "1150"}, "/proc", "/dev/null", log.string());
    xdotool(display, "windowfocus --sync " + std::to_string(win));
    xdotool(display, "key F12");
    wait_until([&] { return !file_text(log).empty() || program_ended(demo); });
    EXPECT_TRUE(shows_new_pictures(3)) << "the demo ended";
    xdotool(display, "key Escape");
    EXPECT_EQ(wait_program(demo, PATIENCE_MS), 0);
    const std::string err = file_text(log);
    std::filesystem::remove(log);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("demo: cannot write the picture quendal-", 0), 0u) << err;
}

TEST_F(Window, MissingDataOpensNoWindow)
{
    std::filesystem::path empty = std::filesystem::temp_directory_path() / ("nodata-" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    demo = spawn_program({DEMO_BINARY_DIR "/demo", "-w"}, empty,
                         {{"DISPLAY", display}, {"SDL_VIDEODRIVER", ""}, {"QUENDAL_DATA", empty.string()}});
    EXPECT_EQ(wait_program(demo, PATIENCE_MS), 1);
    EXPECT_EQ(xdotool(display, std::string("search --name '") + TITLE + "'"), "");
    std::filesystem::remove_all(empty);
}

// The pictures F12 has written into dir.
std::vector<std::filesystem::path> pictures_in(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("quendal-", 0) == 0 && e.path().extension() == ".png")
            found.push_back(e.path());
    return found;
}

// Standard output or standard error closed, as `demo -w >&-` or `2>&-` starts it from a
// shell (standard input open): F12's name of its picture, or its line about a folder that
// takes none, goes nowhere, and the demo draws on and ends by Escape or SIGTERM. The
// display's connection must not take the closed number, or those lines would run into
// its protocol and the demo would hang there.
struct closed_case {
    const char* name;
    int closed;      // 1 or 2
    bool writable;   // F12 writes its picture, or (in /proc) says on standard error that it cannot
    bool by_escape;  // else SIGTERM
};
void PrintTo(const closed_case& c, std::ostream* os) { *os << c.name; }
struct ClosedOutput : Window, ::testing::WithParamInterface<closed_case> {};

TEST_P(ClosedOutput, F12DoesNotStopTheDemoAndItStillEnds)
{
    const closed_case& c = GetParam();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("closed-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string out = c.closed == 1 ? "" : (dir / "out").string();
    const std::string err = c.closed == 2 ? "" : (dir / "err").string();
    start_demo({DEMO_BINARY_DIR "/demo", "-w", "--start", "1150"}, c.writable ? dir : "/proc", out, err, "/dev/null");
    ASSERT_FALSE(HasFatalFailure());
    xdotool(display, "windowfocus --sync " + std::to_string(win));
    xdotool(display, "key F12");
    if (c.writable) {
        wait_until([&] { return !pictures_in(dir).empty() || program_ended(demo); });
        EXPECT_EQ(pictures_in(dir).size(), 1u) << "no picture written";
    }
    EXPECT_TRUE(shows_new_pictures(3)) << "the demo stopped drawing after F12";
    if (c.by_escape)
        xdotool(display, "key Escape");
    else
        kill(demo, SIGTERM);
    EXPECT_EQ(wait_program(demo, PATIENCE_MS), 0);
    demo = 0;
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Shell, ClosedOutput,
    ::testing::Values(closed_case{"OutputClosedPictureWrittenEscape", 1, true, true},
                      closed_case{"OutputClosedPictureWrittenSigterm", 1, true, false},
                      closed_case{"ErrorClosedPictureWrittenEscape", 2, true, true},
                      closed_case{"ErrorClosedPictureRefusedEscape", 2, false, true},
                      closed_case{"ErrorClosedPictureRefusedSigterm", 2, false, false}),
    printed_name());

// The window or the display taken away from under the demo, at several moments of the show,
// several times each (one such end in eight went wrong by chance): the sound stops and the demo
// ends with one line that names the display and exit status 1; never a crash, never a hang.
enum class taken { window_closed, client_killed, server_gone };
enum class moment { window_shown, first_frame, mid_show, paused };
struct taken_case {
    taken what;
    moment when;
};
void PrintTo(const taken_case& c, std::ostream* os)
{
    const char* const whats[] = {"WindowClosed", "ClientKilled", "ServerGone"};
    const char* const whens[] = {"AsTheWindowShows", "AtTheFirstFrame", "MidShow", "Paused"};
    *os << whats[static_cast<int>(c.what)] << " " << whens[static_cast<int>(c.when)];
}
struct Taken : Window, ::testing::WithParamInterface<taken_case> {};

TEST_P(Taken, EndsTheDemoInOneLineWithStatusOne)
{
    constexpr int RUNS = 3;
    const taken_case& c = GetParam();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("taken-" + std::to_string(getpid()));
    for (int run = 0; run < RUNS && !HasFailure(); run++) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        if (!xvfb)
            start_xvfb("800x600x24");
        ASSERT_FALSE(HasFatalFailure());
        std::vector<std::string> argv = {DEMO_BINARY_DIR "/demo", "-w"};
        if (c.when == moment::mid_show || c.when == moment::paused)
            argv.insert(argv.end(), {"--start", "1150"});
        start_demo(argv, dir, "/dev/null", (dir / "err").string(), "/dev/null");
        ASSERT_FALSE(HasFatalFailure());
        if (c.when == moment::first_frame) {
            ASSERT_TRUE(shows_new_pictures(1)) << "no first frame";
        }
        if (c.when == moment::mid_show) {
            ASSERT_TRUE(shows_new_pictures(3)) << "the show does not run";
        }
        if (c.when == moment::paused) {
            // F12 after Space: once the picture is written, the pause has been taken.
            xdotool(display, "windowfocus --sync " + std::to_string(win));
            xdotool(display, "key space F12");
            wait_until([&] { return !pictures_in(dir).empty() || program_ended(demo); });
            ASSERT_FALSE(pictures_in(dir).empty()) << "not paused";
        }
        const std::string shown_on = display;
        switch (c.what) {
        case taken::window_closed:
            xdotool(display, "windowclose " + std::to_string(win));
            break;
        case taken::client_killed:
            run_shell("DISPLAY=" + display + " xkill -id " + std::to_string(win) + " >/dev/null 2>&1");
            break;
        case taken::server_gone:
            // This test's own connection first, as Xlib would end the test too.
            XCloseDisplay(dpy);
            dpy = nullptr;
            kill(xvfb, SIGTERM);
            wait_program(xvfb, PATIENCE_MS);
            xvfb = 0;
            break;
        }
        const int status = wait_program(demo, PATIENCE_MS);
        const std::string err = file_text(dir / "err");
        EXPECT_EQ(status, 1) << (status == -2 ? "still running" : "") << "\n" << err;
        if (status == -2) {
            kill(demo, SIGKILL);
            wait_program(demo, PATIENCE_MS);
        }
        demo = 0;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        const std::string says = c.what == taken::window_closed ? "demo: X error on display " + shown_on + ": "
                                                                : "demo: lost the connection to display " + shown_on;
        EXPECT_EQ(err.rfind(says, 0), 0u) << err;
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, Taken,
    ::testing::Values(taken_case{taken::window_closed, moment::window_shown},
                      taken_case{taken::window_closed, moment::first_frame},
                      taken_case{taken::window_closed, moment::mid_show},
                      taken_case{taken::window_closed, moment::paused},
                      taken_case{taken::client_killed, moment::window_shown},
                      taken_case{taken::client_killed, moment::first_frame},
                      taken_case{taken::client_killed, moment::mid_show},
                      taken_case{taken::client_killed, moment::paused},
                      taken_case{taken::server_gone, moment::window_shown},
                      taken_case{taken::server_gone, moment::first_frame},
                      taken_case{taken::server_gone, moment::mid_show},
                      taken_case{taken::server_gone, moment::paused}),
    printed_name());
// The sound server stands (stopped) while the show plays: the show goes on in the window
// by the system clock, and Escape still ends the demo at once. PulseAudio, and PipeWire's
// PulseAudio server.
struct WindowServer : Window, ::testing::WithParamInterface<const char*> {};
TEST_P(WindowServer, EscapeEndsTheDemoWhileTheSoundServerStands)
{
    pulse_server server("window", GetParam());
    ASSERT_TRUE(server.start()) << server.log();
    for (const auto& [name, value] : server.env())
        demo_env[name] = value;
    demo_env["SDL_AUDIODRIVER"] = "pulseaudio";
    const std::filesystem::path err = server.dir / "demo.err";
    start_demo({DEMO_BINARY_DIR "/demo", "-w"}, DEMO_BINARY_DIR, "/dev/null", err.string());
    ASSERT_TRUE(wait_until([&] { return server.sink_inputs() > 0 || program_ended(demo); })) << file_text(err);
    kill(server.pid, SIGSTOP);
    EXPECT_TRUE(wait_until([&] { return file_text(err).find("demo: sound lost: ") != std::string::npos ||
                                        program_ended(demo); }));
    EXPECT_TRUE(shows_new_pictures(3)) << "the picture stands: " << file_text(err);
    xdotool(display, "windowfocus --sync " + std::to_string(win));
    const auto sent = std::chrono::steady_clock::now();
    xdotool(display, "key Escape");
    const int status = wait_program(demo, PATIENCE_MS);
    std::printf("the demo ended %ld ms after Escape was sent\n",
                static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - sent).count()));
    EXPECT_EQ(status, 0) << file_text(err);
    kill(server.pid, SIGCONT);
}
INSTANTIATE_TEST_SUITE_P(Server, WindowServer, ::testing::Values("pulseaudio", "pipewire"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

// A module whose song stops on its first row (speed 0) never reaches the show's end: a
// start far ahead waits for its landing until the run that makes the landings reaches its
// bound, while the window stands. Escape, a mouse button or a stop signal then ends the
// demo as at any other moment, and the process that makes the landings ends with it.
struct waiting_case {
    const char* name;
    const char* xdotool;   // the input sent (after "mousemove --window ID 320 240"), or null for the signal
    int sig;
};
std::ostream& operator<<(std::ostream& o, const waiting_case& c) { return o << c.name; }
struct StartWaiting : Window, ::testing::WithParamInterface<waiting_case> {};

// The processes whose parent is pid.
std::vector<pid_t> children_of(pid_t pid)
{
    std::vector<pid_t> kids;
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t k; f >> k;)
        kids.push_back(k);
    return kids;
}

// Ended: gone, or a zombie whose parent has not collected it yet.
bool process_ended(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0;
}

TEST_P(StartWaiting, InputOrSignalEndsTheDemoAndTheLandingsProcess)
{
    const waiting_case& c = GetParam();
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("start-waiting-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(fs::path(DEMO_BINARY_DIR) / "data", dir / "data");
    {
        std::fstream mod(dir / "data" / "tehas2.mod", std::ios::in | std::ios::out | std::ios::binary);
        char head[1084];
        mod.read(head, sizeof head);
        ASSERT_EQ(std::string(head + 1081, 3), "CHN");
        const int channels = head[1080] - '0';
        // Speed 0 in the first row's last channel, whose speed is the row's.
        const std::streamoff cell = 1084 + std::streamoff{static_cast<unsigned char>(head[952])} * 64 * channels * 4 +
                                    (channels - 1) * 4;
        char fx[2];
        mod.seekg(cell + 2);
        mod.read(fx, 2);
        fx[0] = static_cast<char>((fx[0] & 0xf0) | 0x0f);
        fx[1] = 0;
        mod.seekp(cell + 2);
        mod.write(fx, 2);
    }
    start_demo({DEMO_BINARY_DIR "/demo", "-w", "--start", "2400"}, dir);
    const std::vector<pid_t> makers = children_of(demo);
    if (c.xdotool) {
        xdotool(display, "windowfocus --sync " + std::to_string(win));
        xdotool(display, "mousemove --sync --window " + std::to_string(win) + " 320 240 " + c.xdotool);
    } else {
        kill(demo, c.sig);
    }
    EXPECT_EQ(wait_program(demo, PATIENCE_MS), 0);
    for (pid_t m : makers)
        EXPECT_TRUE(wait_until([&] { return process_ended(m); })) << "the landings' process " << m << " goes on";
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Ends, StartWaiting,
                         ::testing::Values(waiting_case{"Escape", "key Escape", 0},
                                           waiting_case{"Click", "click 1", 0},
                                           waiting_case{"Terminate", nullptr, SIGTERM},
                                           waiting_case{"Interrupt", nullptr, SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

// Full screen: the 640 x 480 picture whole, centred and 4:3 between black bars, scaled by
// the largest factor that fits, with nearest-neighbour pixels, on screens of several
// sizes with and without a window manager (without one, SDL alone would leave the window
// at 640 x 480 in the middle, showing a slice of the picture).
struct screen_case {
    int w, h;
    bool window_manager;
};
void PrintTo(const screen_case& c, std::ostream* os)
{
    *os << c.w << "x" << c.h << (c.window_manager ? " openbox" : " no window manager");
}

struct FullScreen : Window, ::testing::WithParamInterface<screen_case> {
    void SetUp() override
    {
        const screen_case& c = GetParam();
        start_xvfb(std::to_string(c.w) + "x" + std::to_string(c.h) + "x24");
        if (HasFatalFailure() || !c.window_manager)
            return;
        wm = spawn_program({"/usr/bin/openbox"}, "/", {{"DISPLAY", display}});
        // Ready once it has announced itself and then maps a window of ours: a window
        // mapped while it is still starting is never shown (and SDL would wait for ever
        // for its map notification).
        Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
        bool announced = false;
        wait_until([&] {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, AnyPropertyType, &type, &format,
                               &items, &after, &data);
            announced = items == 1;
            if (data)
                XFree(data);
            return announced || program_ended(wm);
        });
        ASSERT_TRUE(announced) << "openbox did not start";
        // A window mapped while it is still starting stays unmapped: a new one each time
        // one has had twenty polls to be mapped.
        bool running = false;
        ::Window probe = 0;
        int polls = 0;
        wait_until([&] {
            if (probe && ++polls % 20 == 0) {
                XDestroyWindow(dpy, probe);
                probe = 0;
            }
            if (!probe) {
                probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
                XMapWindow(dpy, probe);
            }
            XWindowAttributes a{};
            XGetWindowAttributes(dpy, probe, &a);
            running = a.map_state == IsViewable;
            return running || program_ended(wm);
        });
        if (probe)
            XDestroyWindow(dpy, probe);
        XSync(dpy, False);
        ASSERT_TRUE(running) << "openbox does not map windows";
    }

    // The whole screen, one byte a pixel (green); false when a pixel is not grey.
    bool grab_screen(std::vector<std::uint8_t>& g)
    {
        const screen_case& c = GetParam();
        XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, static_cast<unsigned>(c.w),
                                static_cast<unsigned>(c.h), AllPlanes, ZPixmap);
        g.assign(static_cast<std::size_t>(c.w) * c.h, 0);
        bool grey = img != nullptr;
        for (int y = 0; img && y < c.h; y++)
            for (int x = 0; x < c.w; x++) {
                unsigned long p = XGetPixel(img, x, y);
                auto v = static_cast<std::uint8_t>(p >> 8);
                grey = grey && static_cast<std::uint8_t>(p >> 16) == v && static_cast<std::uint8_t>(p) == v;
                g[static_cast<std::size_t>(y) * c.w + x] = v;
            }
        if (img)
            XDestroyImage(img);
        return grey;
    }
};

TEST_P(FullScreen, ShowsTheWholePictureCentredAndSharp)
{
    const screen_case& c = GetParam();
    // The picture's place: the largest 4:3 scale that fits, centred.
    const double scale = std::min(c.w / 640.0, c.h / 480.0);
    const int pw = static_cast<int>(std::ceil(640 * scale)), ph = static_cast<int>(std::ceil(480 * scale));
    const int x0 = (c.w - pw) / 2, y0 = (c.h - ph) / 2;
    auto at = [&](const std::vector<std::uint8_t>& g, int x, int y) { return g[static_cast<std::size_t>(y) * c.w + x]; };
    // Lit pixels in a column of the picture, below its top band.
    auto lit_column = [&](const std::vector<std::uint8_t>& g, int x) {
        for (int y = y0 + ph / 10; y < y0 + ph - ph / 10; y++)
            if (at(g, x, y))
                return true;
        return false;
    };

    start_demo({DEMO_BINARY_DIR "/demo"});
    ASSERT_FALSE(HasFatalFailure());
    std::vector<std::uint8_t> g;
    bool grey = false, whole = false;
    // Until the first scene's full-width bar is shown from the picture's left edge to its right.
    wait_until([&] {
        grey = grab_screen(g);
        whole = lit_column(g, x0 + 4) && lit_column(g, x0 + pw - 5);
        return whole || program_ended(demo);
    });
    ASSERT_TRUE(whole) << "the picture never reached both sides of " << pw << " x " << ph << " at " << x0 << ","
                       << y0;
    EXPECT_TRUE(grey) << "colours that are not grey";

    // Black bars around it (a pixel's leeway for rounding), and the picture's own black
    // bands, its first and last 48 rows.
    const int band = static_cast<int>(48 * scale) - 1;
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) {
            bool bar = x < x0 - 1 || x > x0 + pw || y < y0 - 1 || y > y0 + ph;
            bool in_band = x >= x0 && x < x0 + pw && (y - y0 < band || y0 + ph - 1 - y < band);
            if (bar || in_band) {
                ASSERT_EQ(at(g, x, y), 0) << (bar ? "bar" : "band") << " pixel " << x << "," << y;
            }
        }

    // Sharp: every picture pixel covers two screen pixels or more each way, so of any three
    // neighbours in a row or a column the middle one equals one of the others. Linear
    // scaling puts a blended grey between two greys instead.
    int blended = 0;
    for (int y = y0 + 1; y < y0 + ph - 1; y++)
        for (int x = x0 + 1; x < x0 + pw - 1; x++) {
            const int v = at(g, x, y);
            if ((v != at(g, x - 1, y) && v != at(g, x + 1, y)) || (v != at(g, x, y - 1) && v != at(g, x, y + 1)))
                blended++;
        }
    EXPECT_EQ(blended, 0) << "pixels between two greys";
}

INSTANTIATE_TEST_SUITE_P(Screens, FullScreen,
                         ::testing::Values(screen_case{1920, 1080, false}, screen_case{1920, 1080, true},
                                           screen_case{1280, 1024, false}, screen_case{1280, 1024, true},
                                           screen_case{3840, 2160, false}, screen_case{3840, 2160, true}),
                         printed_name());

}  // namespace
