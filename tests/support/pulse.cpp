// PulseAudio servers of the tests' own: PulseAudio, or PipeWire's PulseAudio server.
#include "tests/support/pulse.h"

#include "tests/support/run.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

// The folder's name joins the tag and the test process's id, so servers made with different tags,
// or by different test processes, get folders of their own.
pulse_server::pulse_server(const std::string& tag, const std::string& kind_)
    : dir(fs::temp_directory_path() / ("pulse-" + tag + "-" + std::to_string(getpid()))), kind(kind_)
{
    // Clears whatever an earlier run with the same tag and process id left behind, so the PipeWire
    // configuration is made afresh on the first start().
    fs::remove_all(dir);
    for (const char* sub : {"run", "home", "state", "data"}) {
        fs::create_directories(dir / sub);
        // Sets each folder's mode to 0700 whatever the umask gave.
        fs::permissions(dir / sub, fs::perms::owner_all);
    }
    // env() points clients at this file through PULSE_CLIENTCONFIG; with autospawn off, a client
    // that cannot reach this server fails instead of starting one of its own.
    std::ofstream(dir / "client.conf") << "autospawn = no\n";
}

pulse_server::~pulse_server()
{
    stop();
    fs::remove_all(dir);
}

std::map<std::string, std::string> pulse_server::env() const
{
    // An empty value means unset: pactl() turns it into env's -u, and spawn_program unsets it, so
    // a client finds no session bus or display to reach.
    return {{"XDG_RUNTIME_DIR", (dir / "run").string()},
            {"PULSE_RUNTIME_PATH", (dir / "run" / "pulse").string()},
            {"HOME", (dir / "home").string()},
            {"PULSE_STATE_PATH", (dir / "state").string()},
            {"PULSE_CLIENTCONFIG", (dir / "client.conf").string()},
            {"PULSE_COOKIE", (dir / "cookie").string()},
            {"PULSE_SERVER", "unix:" + (dir / "native").string()},
            {"DBUS_SESSION_BUS_ADDRESS", ""},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""}};
}

std::string pulse_server::pactl(const std::string& args) const
{
    // env takes its -u options before the settings.
    std::string unset, set;
    // For example, {"DISPLAY", ""} adds " -u DISPLAY" to unset, and {"HOME", "/tmp/p/home"} adds "
    // HOME='/tmp/p/home'" to set.
    for (const auto& [k, v] : env())
        (v.empty() ? unset : set) += v.empty() ? " -u " + k : " " + k + "='" + v + "'";
    const std::string cmd = "env" + unset + set;
    // timeout ends a pactl that hangs after 20 seconds, and its standard error is dropped, so the
    // result holds only what it printed on standard output.
    return run_shell(cmd + " timeout 20 pactl " + args + " 2>/dev/null");
}

int pulse_server::sink_inputs() const
{
    // The short listing has one line per stream, so counting non-empty lines counts streams; a
    // failing pactl prints nothing and counts 0.
    std::istringstream lines(pactl("list short sink-inputs"));
    int n = 0;
    for (std::string line; std::getline(lines, line);)
        n += !line.empty();
    return n;
}

namespace {

// The servers' logs, each in the folder as NAME.log.
const char* const SERVER_LOGS[] = {"pulseaudio", "pipewire", "wireplumber", "pipewire-pulse"};

}  // namespace

bool pulse_server::sink_running() const
{
    // The short listing is tab-separated with the state last; the first line that names the sink
    // "test" decides, and false means no such sink or another state such as IDLE or SUSPENDED.
    std::istringstream lines(pactl("list short sinks"));
    for (std::string line; std::getline(lines, line);)
        if (line.find("\ttest\t") != std::string::npos)
            return line.ends_with("\tRUNNING");
    return false;
}

std::string pulse_server::log() const
{
    std::stringstream s;
    // Each log is named by its program's file name (see spawn in start()); logs that were never
    // written, such as PipeWire's for a pulseaudio server, are skipped.
    for (const char* name : SERVER_LOGS) {
        std::ifstream f(dir / (std::string(name) + ".log"));
        if (f)
            s << name << ":\n" << f.rdbuf() << "\n";
    }
    return s.str();
}

bool pulse_server::start()
{
    const std::string socket = (dir / "native").string();
    // program_ended leaves ended processes unreaped, so stop() can still wait for each of them.
    const auto running = [&] {
        for (pid_t p : pids)
            if (program_ended(p))
                return false;
        return true;
    };
    // Standard output is dropped and standard error goes to NAME.log; the process joins pids at
    // once, so stop() ends it even when start() fails later.
    const auto spawn = [&](const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
        const fs::path log = dir / (fs::path(argv[0]).filename().string() + ".log");
        pids.push_back(spawn_program(argv, dir, env, "/dev/null", log.string()));
        return pids.back();
    };
    // Polls pactl until it reports a server, giving up early when any process ends; the last
    // running() check also fails a server that answered and then died.
    const auto answers = [&] {
        return wait_until([&] { return !running() || pactl("info").find("Server Name") != std::string::npos; }) &&
               running();
    };
    if (kind == "pulseaudio") {
        // -n keeps pulseaudio from loading its default startup script, so the two --load modules
        // are all it has: the socket in the folder with anonymous clients allowed, and the null
        // sink.
        pid = spawn({"/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                     "--disable-shm=yes", "--log-target=stderr", "--log-level=error",
                     "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                     "--load=module-null-sink sink_name=test rate=44100 channels=2"},
                    env());
        return answers();
    }
    // PipeWire: the graph, then its session manager and its PulseAudio server, each with
    // the configuration in the folder; the null sink is the PulseAudio server's module, as
    // a user would load it.
    const fs::path conf = dir / "config";
    // Made once per folder; a later start() reuses it. When the script fails, its standard error
    // becomes pipewire.log so log() shows why.
    if (!fs::exists(conf)) {
        const run_result made = run_program(
            {"/bin/bash", DEMO_SOURCE_DIR "/tests/support/pipewire_config.sh", conf.string(), socket}, dir, {},
            PATIENCE_MS);
        if (made.status != 0) {
            std::ofstream(dir / "pipewire.log") << made.err;
            return false;
        }
    }
    std::map<std::string, std::string> server_env = env();
    // The empty entries are unset in the three processes, so none of them follows such a setting
    // inherited from the test's environment.
    server_env.insert({{"PIPEWIRE_RUNTIME_DIR", (dir / "run").string()},
                       {"XDG_CONFIG_HOME", conf.string()},
                       {"XDG_STATE_HOME", (dir / "state").string()},
                       {"XDG_DATA_HOME", (dir / "data").string()},
                       {"PIPEWIRE_REMOTE", ""},
                       {"PIPEWIRE_CONFIG_DIR", ""},
                       {"WIREPLUMBER_CONFIG_DIR", ""}});
    spawn({"/usr/bin/pipewire"}, server_env);
    // wireplumber and pipewire-pulse connect to the graph's socket, so they start only once
    // pipewire-0 exists.
    if (!wait_until([&] { return !running() || fs::exists(dir / "run" / "pipewire-0"); }) || !running())
        return false;
    spawn({"/usr/bin/wireplumber"}, server_env);
    pid = spawn({"/usr/bin/pipewire-pulse"}, server_env);
    // Checks that the PulseAudio server answering is PipeWire's and not some other.
    if (!answers() || pactl("info").find("Server Name: PulseAudio (on PipeWire") == std::string::npos)
        return false;
    // The load's result is not checked here; the wait below checks that the sink exists and is the
    // default, and "\n" keeps a sink named, say, "test2" from matching.
    pactl("load-module module-null-sink sink_name=test rate=44100 channels=2");
    return wait_until([&] { return !running() || pactl("info").find("Default Sink: test\n") != std::string::npos; }) &&
           running();
}

void pulse_server::stop()
{
    // All let go first; then the last started ends first: the PulseAudio server, then the
    // session manager, then the graph.
    for (pid_t p : pids)
        kill(p, SIGCONT);
    // SIGCONT first, because a process the test has stopped cannot act on SIGTERM; wait_program's
    // -2 means it still runs after PATIENCE_MS, so it is killed outright.
    for (auto p = pids.rbegin(); p != pids.rend(); ++p) {
        kill(*p, SIGTERM);
        if (wait_program(*p, PATIENCE_MS) == -2) {
            kill(*p, SIGKILL);
            wait_program(*p, PATIENCE_MS);
        }
    }
    // With the lists emptied, a second stop(), such as the destructor's after an explicit one,
    // does nothing, and start() may run again.
    pids.clear();
    pid = 0;
}
