// PulseAudio servers of the tests' own.
#include "tests/support/pulse.h"

#include "tests/support/run.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

pulse_server::pulse_server(const std::string& tag)
    : dir(fs::temp_directory_path() / ("pulse-" + tag + "-" + std::to_string(getpid())))
{
    fs::remove_all(dir);
    for (const char* sub : {"run", "home", "state"}) {
        fs::create_directories(dir / sub);
        fs::permissions(dir / sub, fs::perms::owner_all);
    }
    std::ofstream(dir / "client.conf") << "autospawn = no\n";
}

pulse_server::~pulse_server()
{
    stop();
    fs::remove_all(dir);
}

std::map<std::string, std::string> pulse_server::env() const
{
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
    for (const auto& [k, v] : env())
        (v.empty() ? unset : set) += v.empty() ? " -u " + k : " " + k + "='" + v + "'";
    const std::string cmd = "env" + unset + set;
    return run_shell(cmd + " timeout 20 pactl " + args + " 2>/dev/null");
}

int pulse_server::sink_inputs() const
{
    std::istringstream lines(pactl("list short sink-inputs"));
    int n = 0;
    for (std::string line; std::getline(lines, line);)
        n += !line.empty();
    return n;
}

std::string pulse_server::log() const
{
    std::ifstream f(dir / "server.log");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool pulse_server::start()
{
    const std::string socket = (dir / "native").string();
    pid = spawn_program({"/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                         "--disable-shm=yes", "--log-target=stderr", "--log-level=error",
                         "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                         "--load=module-null-sink sink_name=test rate=44100 channels=2"},
                        dir, env(), "/dev/null", (dir / "server.log").string());
    return wait_until([&] { return program_ended(pid) || pactl("info").find("Server Name") != std::string::npos; }) &&
           !program_ended(pid);
}

void pulse_server::stop()
{
    if (pid <= 0)
        return;
    kill(pid, SIGCONT);
    kill(pid, SIGTERM);
    if (wait_program(pid, PATIENCE_MS) == -2) {
        kill(pid, SIGKILL);
        wait_program(pid, PATIENCE_MS);
    }
    pid = 0;
}
