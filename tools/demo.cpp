// The demo program: its command line and the picture writer that F12 uses, then everything
// happens in the demo core's desktop host. Main thread.
#include "base/cmdline.h"
#include "base/stdfd.h"
#include "core/audio.h"
#include "core/controls.h"
#include "core/datadir.h"
#include "core/desktop.h"
#include "core/scene.h"
#include "core/startup.h"
#include "tools/image/png.h"
#include "tools/numbers.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Usage line, help text, then data_help as the third part.
const program_text text = {
    "usage: NAME [-w] [--start POS] [--loop] [--audio-delay MS]\n",
    "Quendal by Tovu & Kestrow: a real-time demo with its own tracker music, drawn by the\n"
    "processor in 640 x 480 and shown full screen. It ends by itself on its final picture,\n"
    "after about three minutes and twenty seconds.\n"
    "\n"
    "  -w           a 640 x 480 window instead of full screen; started under a name that\n"
    "               ends in 'w', the demo swaps the two\n"
    "  --start POS  start at music position POS (order x 100 + row, 0 to 2547; a row above\n"
    "               63 means the next row there is): picture and sound as in a show\n"
    "               watched from the start\n"
    "  --loop       after the final picture has stood a few seconds, start again from the\n"
    "               beginning, forever\n"
    "  --audio-delay MS  the sound reaches you MS milliseconds later than the sound device\n"
    "               says (a Bluetooth or HDMI output, -1000 to 5000, default 0): the\n"
    "               picture waits for it; negative when the sound comes earlier\n"
    "  -h, --help   this text\n"
    "  --version    the version\n"
    "\n"
    "Keys:\n"
    "  Right        to the start of the next scene\n"
    "  Left         to the start of this scene; in a scene's first second, of the one before\n"
    "  Home         to the beginning\n"
    "  Space        pause; again to go on where it stopped\n"
    "  F12          the picture as shown to quendal-POS.png in the working folder (POS its\n"
    "               music position; quendal-POS-2.png and on when that exists)\n"
    "  Up, Down     main volume up and down in steps\n"
    "  M            mute, and sound again\n"
    "  K, J         the audio delay 10 ms longer, shorter (printed as it changes)\n"
    "  Escape or any mouse button ends the demo; so do Ctrl-C and kill.\n"
    "\n"
    "Environment: SDL12COMPAT_WINDOW_SCALING=2 doubles the window; SDL_VIDEODRIVER and\n"
    "SDL_AUDIODRIVER choose SDL's drivers (a driver chosen so also runs without a display).\n"
    "\n"
    "Exit status: 0 when the show has ended (by itself, a key, a click or a signal);\n"
    "1 when the data cannot be found or read, there is no display, the picture cannot\n"
    "open, or the window or the display goes away; 2 for a wrong command line.\n"
    "\n",
    data_help,
};

// The picture as the capture's --still encodes it; on failure errno says why, and no file
// is left behind.
bool write_picture(const char* path, const std::uint8_t* grey, int width, int height)
{
    // grey must hold width * height bytes; they are copied into a vector for the encoder.
    const std::vector<std::uint8_t> pixels(grey, grey + static_cast<std::size_t>(width) * height);
    std::vector<std::uint8_t> png;
    if (!encode_grey_png(width, height, pixels, png))
        return false;
    // When the open fails, errno is the one fopen left.
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // errno is saved right after the failed write, because fclose and remove may change it.
    int err = ok ? 0 : errno;
    // A close failure counts only when the write succeeded, so the first error is the one
    // reported.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        // The partial file is removed, and then the saved errno is put back over whatever remove
        // set.
        std::remove(path);
        errno = err;
    }
    return ok;
}

// A bad position is one line and exit status 2, before anything starts.
[[noreturn]] void bad_start(const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", cmdline_program(), what.c_str());
    std::exit(2);
}

std::int32_t parse_start(const char* value)
{
    // 12799 is the highest position a 128-order song can spell. "13000" gets the format message; a
    // number that parses but is at or past SCENE_END_POSITION gets the second message instead.
    constexpr long LAST_POSITION = 127 * 100 + 99;   // orders 0 to 127
    long v = 0;
    // value is null when --start was the last argument.
    if (!value || !parse_whole(value, 0, LAST_POSITION, &v))
        bad_start(std::string("--start wants a music position (order x 100 + row, 0 to ") +
                  std::to_string(SCENE_END_POSITION - 1) + "), not '" + (value ? value : "") + "'");
    if (v >= SCENE_END_POSITION)
        bad_start("--start " + std::to_string(v) + " is outside the show, which runs from position 0 to " +
                  std::to_string(SCENE_END_POSITION - 1));
    return static_cast<std::int32_t>(v);
}

int parse_delay(const char* value)
{
    // A whole number of milliseconds, a minus sign before it when the sound comes earlier.
    const bool earlier = value && value[0] == '-';
    long v = 0;
    // Only the magnitude is parsed, with -AUDIO_DELAY_MIN_MS as its limit for a negative value:
    // "-250" parses "250" and returns -250.
    if (!value || !parse_whole(value + (earlier ? 1 : 0), 0, earlier ? -AUDIO_DELAY_MIN_MS : AUDIO_DELAY_MAX_MS, &v)) {
        std::fprintf(stderr, "%s: --audio-delay wants milliseconds from %d to %d, not '%s'\n", cmdline_program(),
                     AUDIO_DELAY_MIN_MS, AUDIO_DELAY_MAX_MS, value ? value : "");
        std::exit(2);
    }
    return static_cast<int>(earlier ? -v : v);
}

}  // namespace

int main(int argc, char** argv)
{
    stdfd_keep_taken();
    cmdline_set_program(argv[0]);
    // The controls are set up before the arguments, so --loop and --start write into options that
    // are already prepared; F12 saves through write_picture.
    controls_options.enabled = true;
    controls_options.write_picture = write_picture;
    controls_options.make_apart = true;
    bool window = false;
    // After "--" nothing is an option, and since the demo takes no operands, every later argument
    // is reported as unexpected.
    bool options = true;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (options && std::strcmp(a, "--") == 0) {
            options = false;
        } else if (options && (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)) {
            cmdline_help(text, argv[0]);
        } else if (options && std::strcmp(a, "--version") == 0) {
            cmdline_version(argv[0]);
        } else if (options && std::strcmp(a, "-w") == 0) {
            window = true;
        } else if (options && std::strcmp(a, "--loop") == 0) {
            controls_options.loop = true;
        } else if (options && std::strcmp(a, "--start") == 0) {
            // The separate form takes the next argument; when there is none, null reaches
            // parse_start, which reports the missing value.
            controls_options.start = parse_start(i + 1 < argc ? argv[++i] : nullptr);
        } else if (options && std::strncmp(a, "--start=", 8) == 0) {
            controls_options.start = parse_start(a + 8);
        } else if (options && std::strcmp(a, "--audio-delay") == 0) {
            audio_set_delay(parse_delay(i + 1 < argc ? argv[++i] : nullptr));
        } else if (options && std::strncmp(a, "--audio-delay=", 14) == 0) {
            audio_set_delay(parse_delay(a + 14));
        } else if (options && a[0] == '-' && a[1] != 0) {
            cmdline_unknown(text, argv[0], a);
        } else {
            cmdline_wrong(text, argv[0], std::string("unexpected argument '") + a + "'");
        }
    }
    // argv[0] goes along with the -w choice, so the program name can take part in picking a window
    // or full screen.
    return desktop_main(choose_window(argv[0], window));
}
