// Where the writing programs put their output, and how they fail: every kind of target
// (missing and read-only folders, a folder, a device, a FIFO with a reader, a symbolic
// link, a read-only file, a full file system, awkward names, standard output) for
// modrender and each output of demo-capture, with the exit status, the message and what
// is left. Each case runs in a private mount namespace (unshare -m), so that its
// read-only mount, tiny full file system and device node exist for it alone. Also
// standard output on a full device for every program that prints results, and numbers
// on the command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/print.h"
#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

const std::string BIN = DEMO_BINARY_DIR;

// A writing program: its command up to the output name, and the output's extension.
struct writer {
    const char* name;
    std::string command;
    const char* ext;
    bool streams;   // "-" is standard output
};

const writer WRITERS[] = {
    {"modrender", BIN + "/modrender --seconds 1 " + BIN + "/data/tehas2.mod", "wav", true},
    {"capture_wav", BIN + "/demo-capture --from 100 --to 104 --wav", "wav", true},
    {"capture_still", BIN + "/demo-capture --still 100", "png", true},
    {"capture_video", BIN + "/demo-capture --from 100 --to 104 --lossless", "mkv", false},
};

// Shell helpers for what is left: kind F says what F is (link, char, fifo, dir, none, old
// for the earlier contents, or wav, png or mkv by its first bytes), mode F its
// permissions, left [DIR] the names in a folder (the data link aside), header F whether
// a WAV header's data size is the file's ("right") or the stream's largest.
const char* const HELPERS = R"(
kind() {
  if [ -L "$1" ]; then echo link; elif [ -c "$1" ]; then echo char; elif [ -p "$1" ]; then echo fifo
  elif [ -d "$1" ]; then echo dir; elif [ ! -e "$1" ]; then echo none
  else case $(head -c 4 "$1" | od -An -tx1 | tr -d ' \n') in
    52494646) echo wav;; 89504e47) echo png;; 1a45dfa3) echo mkv;; 6f6c640a) echo old;; *) echo other;; esac
  fi
}
mode() { stat -c %a "$1"; }
left() { ls -A "${1:-.}" | grep -vx data | tr '\n' ' '; echo; }
header() {
  n=$(od -An -tu4 -j40 -N4 "$1" | tr -d ' ')
  if [ "$n" = $(( $(stat -c %s "$1") - 44 )) ]; then echo right; else echo "$n"; fi
}
)";

// One target: set up in the case's folder, named to the program (EXT stands for the
// writer's extension; the name may carry shell redirections), then checked.
struct target_case {
    const char* name;
    const char* setup;
    std::string target;
    int status;
    const char* says;         // in standard error; "" for nothing at all
    std::string after;        // shell whose output is what is left
    std::string remains;
    bool stream_only = false; // only for writers that stream to standard output
};

const std::string LONG_NAME = std::string(246, 'n') + ".EXT";   // 250 bytes

const target_case TARGETS[] = {
    {"missing_folder", "", "missing/out.EXT", 1, "cannot write missing/out.EXT: No such file or directory",
     "left", "\n"},
    {"read_only_folder", "mkdir ro && mount --bind ro ro && mount -o remount,ro,bind ro", "ro/out.EXT", 1,
     "cannot write ro/out.EXT: Read-only file system", "left ro", "\n"},
    {"folder", "mkdir out.EXT", "out.EXT", 1, "cannot write out.EXT: Is a directory", "kind out.EXT; left out.EXT",
     "dir\n\n"},
    {"device", "mkdir dev && mount -t tmpfs tmpfs dev && mknod dev/null.EXT c 1 3", "dev/null.EXT", 0, "",
     "kind dev/null.EXT; left dev", "char\nnull.EXT \n"},
    {"fifo_with_reader", "mkfifo out.EXT && { cat out.EXT > copy & }", "out.EXT", 0, "",
     "wait; kind out.EXT; kind copy; left", "fifo\nEXT\ncopy out.EXT \n"},
    {"symlink_to_a_file", "echo old > real.EXT && ln -s real.EXT out.EXT", "out.EXT", 0, "",
     "kind out.EXT; kind real.EXT; left", "link\nEXT\nout.EXT real.EXT \n"},
    {"read_only_file", "echo old > out.EXT && chmod 444 out.EXT", "out.EXT", 0, "",
     "kind out.EXT; mode out.EXT; left", "EXT\n444\nout.EXT \n"},
    {"full_file_system",
     "mkdir full && mount -t tmpfs -o size=4k tmpfs full && echo old > full/out.EXT && chmod 640 full/out.EXT",
     "full/out.EXT", 1, "cannot write full/out.EXT: No space left on device", "kind full/out.EXT; mode full/out.EXT; left full",
     "old\n640\nout.EXT \n"},
    {"name_with_a_colon", "", "take:2.EXT", 0, "", "kind take:2.EXT; left", "EXT\ntake:2.EXT \n"},
    {"name_starting_with_a_dash", "", "-- -d.EXT", 0, "", "kind ./-d.EXT; left", "EXT\n-d.EXT \n"},
    {"name_of_250_bytes", "", LONG_NAME, 0, "", "kind " + LONG_NAME + "; left",
     "EXT\n" + LONG_NAME + " \n"},
    {"standard_output_a_file", "", "- > out.EXT", 0, "", "kind out.EXT; left", "EXT\nout.EXT \n", true},
    {"standard_output_a_pipe", "", "- | cat > out.EXT", 0, "", "kind out.EXT; left", "EXT\nout.EXT \n", true},
    // Names of the program's own descriptors, whose links in /proc lead to no path (not
    // for a video, whose format the name's extension gives).
    {"dev_stdout_a_pipe", "", "/dev/stdout | cat > out.EXT", 0, "", "kind out.EXT; left", "EXT\nout.EXT \n", true},
    {"proc_self_fd_a_pipe", "", "/proc/self/fd/3 3>&1 | cat > out.EXT", 0, "", "kind out.EXT; left",
     "EXT\nout.EXT \n", true},
};

std::string replace_all(std::string s, const std::string& from, const std::string& to)
{
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

struct output_case {
    writer w;
    target_case t;
};
std::ostream& operator<<(std::ostream& o, const output_case& c) { return o << c.w.name << "_" << c.t.name; }

std::vector<output_case> output_cases()
{
    std::vector<output_case> cases;
    for (const writer& w : WRITERS)
        for (const target_case& t : TARGETS)
            if (w.streams || !t.stream_only)
                cases.push_back({w, t});
    return cases;
}

class Outputs : public ::testing::TestWithParam<output_case> {};

TEST_P(Outputs, TargetGetsTheOutputOrAReasonAndKeepsWhatWasThere)
{
    const writer& w = GetParam().w;
    const target_case& t = GetParam().t;
    const std::string ext = w.ext;
    const fs::path dir = fs::temp_directory_path() / ("outputs-" + std::to_string(getpid()) + "-" + w.name + "-" + t.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::create_directory_symlink(BIN + "/data", dir / "data");
    const std::string err = dir.string() + ".err";
    const std::string script = dir.string() + ".sh";
    std::ofstream(script) << "set -o pipefail\ncd '" << dir.string() << "'\n"
                          << HELPERS << replace_all(t.setup, "EXT", ext) << "\n"
                          << w.command << " 2>'" << err << "' " << replace_all(t.target, "EXT", ext) << "\n"
                          << "echo \"rc=$?\"\n"
                          << replace_all(t.after, "EXT", ext) << "\n";
    const std::string out = run_shell("unshare -m bash '" + script + "' 2>&1");
    std::ifstream e(err);
    const std::string said((std::istreambuf_iterator<char>(e)), std::istreambuf_iterator<char>());
    fs::remove_all(dir);
    fs::remove(err);
    fs::remove(script);

    const std::string says = replace_all(t.says, "EXT", ext);
    EXPECT_EQ(out, "rc=" + std::to_string(t.status) + "\n" + replace_all(t.remains, "EXT", ext)) << said;
    if (says.empty()) {
        EXPECT_EQ(said, "");
    } else {
        EXPECT_NE(said.find(says), std::string::npos) << said;
        EXPECT_EQ(said.find(".q"), std::string::npos) << "a temporary name: " << said;
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, Outputs, ::testing::ValuesIn(output_cases()), printed_name());

// Ctrl-C while modrender waits on a reader that takes nothing: the blocked write ends,
// nothing is left, and the status tells the signal.
TEST(ModrenderStop, InterruptsAWriteThatWaits)
{
    const fs::path dir = fs::temp_directory_path() / ("modrender-stop-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path fifo = dir / "song.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The reader is the test, which takes nothing: once the FIFO is full, modrender waits
    // in its write (the kernel names where it sleeps).
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string base = (dir / "modrender").string();
    const pid_t pid = spawn_program({BIN + "/modrender", BIN + "/data/tehas2.mod", fifo.string()}, dir, {},
                                    base + ".out", base + ".err");
    const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
    EXPECT_TRUE(wait_until([&] {
        std::ifstream w(wchan);
        std::string where;
        std::getline(w, where);
        return where.find("pipe_write") != std::string::npos || program_ended(pid);
    })) << "modrender never waited on the FIFO";
    EXPECT_FALSE(program_ended(pid));
    kill(pid, SIGINT);
    run_result r{wait_program(pid, PATIENCE_MS), "", ""};
    std::ifstream e(base + ".err");
    r.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    close(reader);
    EXPECT_EQ(r.status, 128 + SIGINT);
    EXPECT_EQ(r.err, "modrender: interrupted; nothing written\n");
    EXPECT_TRUE(fs::is_fifo(fifo));
    fs::remove_all(dir);
}

// Standard output on a full device: every program that prints results says so and fails.
struct printer_case {
    const char* name;
    std::string command;
    const char* program;
};
std::ostream& operator<<(std::ostream& o, const printer_case& c) { return o << c.name; }
class FullStandardOutput : public ::testing::TestWithParam<printer_case> {};

TEST_P(FullStandardOutput, SaysSoAndFails)
{
    const printer_case& c = GetParam();
    const std::string out = run_shell("cd " + BIN + " && " + c.command + " 2>&1 >/dev/full; echo rc=$?");
    EXPECT_EQ(out, std::string(c.program) + ": cannot write standard output: No space left on device\nrc=1\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, FullStandardOutput, ::testing::Values(
    printer_case{"capture_hash", "./demo-capture --from 100 --to 104 --hash", "demo-capture"},
    printer_case{"capture_help", "./demo-capture --help", "demo-capture"},
    printer_case{"capture_wav_to_standard_output", "./demo-capture --from 100 --to 104 --wav -", "demo-capture"},
    printer_case{"modrender_timeline", "./modrender --seconds 2 --timeline data/tehas2.mod", "modrender"},
    printer_case{"modrender_help", "./modrender --help", "modrender"},
    printer_case{"modrender_to_standard_output", "./modrender --seconds 1 data/tehas2.mod -", "modrender"},
    printer_case{"capture_version", "./demo-capture --version", "demo-capture"},
    printer_case{"demo_help", "./demo --help", "demo"},
    printer_case{"datasheet_help", "./datasheet --help", "datasheet"},
    printer_case{"gendata_help", "./gendata --help", "gendata"}),
    printed_name());

// A number on the command line that is not a whole decimal number in range: a first line
// naming the option and the text (the usage follows), status 2.
struct number_case {
    const char* name;
    std::string command;
    const char* says;
};
std::ostream& operator<<(std::ostream& o, const number_case& c) { return o << c.name; }
class BadNumber : public ::testing::TestWithParam<number_case> {};

TEST_P(BadNumber, IsRefusedInOneLine)
{
    const number_case& c = GetParam();
    const std::string out = run_shell("cd " + BIN + " && " + c.command + " 2>&1 >/dev/null; echo rc=$?");
    EXPECT_NE(out.substr(0, out.find('\n')).find(c.says), std::string::npos) << out;
    EXPECT_NE(out.find("\nrc=2\n"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Options, BadNumber, ::testing::Values(
    number_case{"seconds_empty", "./modrender --seconds '' data/tehas2.mod x.wav", "--seconds wants a whole number of seconds from 0 to 86400, not ''"},
    number_case{"seconds_hex", "./modrender --seconds 0x10 data/tehas2.mod x.wav", "not '0x10'"},
    number_case{"seconds_fraction", "./modrender --seconds 1.5 data/tehas2.mod x.wav", "not '1.5'"},
    number_case{"seconds_too_many", "./modrender --seconds 86401 --timeline data/tehas2.mod", "not '86401'"},
    number_case{"from_signed", "./demo-capture --from +5 --hash", "--from wants a music position"},
    number_case{"to_exponent", "./demo-capture --to 1e3 --hash", "--to wants a music position"},
    number_case{"still_overflow", "./demo-capture --still 99999999999999999999 x.png", "not '99999999999999999999'"},
    number_case{"scale_trailing", "./demo-capture --scale 2x --hash", "--scale wants a whole number from 1 to 4, not '2x'"},
    number_case{"ffmpeg_wait_negative", "./demo-capture --ffmpeg-wait -1 x.mp4", "--ffmpeg-wait wants a whole number"}),
    printed_name());

}  // namespace
