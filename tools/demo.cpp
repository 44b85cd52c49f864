// The demo program: its command line, then everything happens in the demo core's entry.
#include "core/cmdline.h"
#include "core/main.h"

namespace {

const program_text text = {
    "usage: NAME [-w]\n",
    "Quendal by Tovu & Kestrow: a real-time demo with its own tracker music, drawn by the\n"
    "processor in 640 x 480 and shown full screen. It ends by itself on its final picture,\n"
    "after about three minutes and twenty seconds.\n"
    "\n"
    "  -w          a 640 x 480 window instead of full screen; started under a name that\n"
    "              ends in 'w', the demo swaps the two\n"
    "  -h, --help  this text\n"
    "  --version   the version\n"
    "\n"
    "Keys: Escape or any mouse button ends the demo; so do Ctrl-C and kill.\n"
    "\n"
    "Environment: SDL12COMPAT_WINDOW_SCALING=2 doubles the window; SDL_VIDEODRIVER and\n"
    "SDL_AUDIODRIVER choose SDL's drivers (a driver chosen so also runs without a display).\n"
    "\n"
    "Exit status: 0 when the show has ended (by itself, a key, a click or a signal);\n"
    "1 when the data cannot be found or read, there is no display, or the picture cannot\n"
    "open; 2 for a wrong command line.\n"
    "\n",
    true,
};

}  // namespace

int main(int argc, char** argv)
{
    static const char* const flags[] = {"-w", nullptr};
    for (const std::string& a : cmdline_simple(argc, argv, text, flags))
        cmdline_wrong(text, argv[0], "unexpected argument '" + a + "'");
    return demo_main(argc, argv);
}
