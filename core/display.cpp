// The display around SDL's start: whether one can be opened, sdl12-compat's hints, the
// full-screen window moved over the screen where no window manager does it, and the X
// error handlers. State: the sound's stop for those handlers. Main thread only.
#include "core/display.h"

#include "base/cmdline.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#if !defined(__EMSCRIPTEN__) && defined(SDL_VIDEO_DRIVER_X11)
#include <SDL/SDL_syswm.h>
#include <xcb/xcb.h>
#define DISPLAY_X11 1
#endif

namespace {

bool set(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v;
}

#ifdef DISPLAY_X11
// Why the display that DISPLAY names cannot be opened, as a connection of its own finds:
// Xlib's XOpenDisplay says nothing, and a missing server, a refusal and a process short of
// memory fail it alike.
std::string x_display_failure()
{
    int screen = 0;
    errno = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    const int saved = errno;
    const int error = xcb_connection_has_error(c);
    xcb_disconnect(c);
    switch (error) {
    case 0:
        return "the X server takes a connection, but Xlib cannot open the display (short of memory?)";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return "not enough memory to connect to it";
    case XCB_CONN_CLOSED_PARSE_ERR:
        return "not a display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return "the X server there has no such screen";
    case XCB_CONN_ERROR:
        if (saved == ENOENT || saved == ECONNREFUSED)
            return "no X server there takes a connection";
        if (saved != 0)
            return std::string("the connection to it failed: ") + std::strerror(saved);
        return "the X server there refused the connection";
    default:
        return "the X server there closed the connection (error " + std::to_string(error) + ")";
    }
}
#endif

// Whether the X server that DISPLAY names takes a connection; why not in why. SDL would
// otherwise pass over a display that does not answer and play unseen on its offscreen
// driver.
bool x_display_answers(std::string& why)
{
#ifdef DISPLAY_X11
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        why = x_display_failure();
        return false;
    }
    XCloseDisplay(dpy);
#endif
    static_cast<void>(why);
    return true;
}

#ifndef __EMSCRIPTEN__
// Whether a graphics device offers a render node. Without one Mesa's OpenGL is llvmpipe,
// drawing with the processor.
bool render_node_present()
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
        if (entry.path().filename().string().starts_with("renderD"))
            return true;
    return false;
}
#endif

}  // namespace

bool display_available(std::string* why)
{
    if (set("SDL_VIDEODRIVER"))
        return true;
    std::string x_silent;
    std::string x_why;
    if (set("DISPLAY")) {
        if (x_display_answers(x_why))
            return true;
        x_silent = std::getenv("DISPLAY");
    }
    // A Wayland socket: WAYLAND_DISPLAY names it, absolute or under XDG_RUNTIME_DIR.
    const char* name = set("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "wayland-0";
    std::string socket = name;
    if (name[0] != '/')
        socket = set("XDG_RUNTIME_DIR") ? std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + name : "";
    struct stat st{};
    if (!socket.empty() && stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        return true;   // SDL goes on to Wayland when X does not answer
    if (!x_silent.empty()) {
        *why = "cannot open display " + x_silent + ": " + x_why + " (SDL_VIDEODRIVER chooses a driver explicitly)";
        return false;
    }
    *why = "no display to open: DISPLAY is not set and there is no Wayland socket";
    if (!socket.empty())
        *why += " " + socket;
    *why += " (SDL_VIDEODRIVER chooses a driver explicitly)";
    return false;
}

void display_hints()
{
    // sdl12-compat scales the 640 x 480 picture to a full screen linearly by default,
    // which blurs the one-pixel lines into greys the picture does not have.
    setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);
    // Presentation waits for the vertical blank where the platform offers it, so that a
    // moving picture does not tear.
    setenv("SDL12COMPAT_SYNC_TO_VBLANK", "1", 0);
#ifndef __EMSCRIPTEN__
    // Where OpenGL would draw with the processor (Mesa's llvmpipe) it has no vertical
    // blank to wait for, and a window destroyed from outside while SDL_Flip drew crashed
    // llvmpipe's drawing threads, before any X error reached the demo (about 1 close in
    // 100 on Xvfb). SDL's own software renderer presents through Xlib, whose errors reach
    // the demo's handler. The window's own surface would otherwise still be an OpenGL
    // texture (SDL's framebuffer acceleration).
    if (!render_node_present() || set("LIBGL_ALWAYS_SOFTWARE")) {
        setenv("SDL_RENDER_DRIVER", "software", 0);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    }
#endif
}

#ifdef DISPLAY_X11

namespace {

// What the X error handlers stop before the process ends.
void (*x_stop_sound)() = nullptr;

// Xlib's own handlers call exit, whose exit handlers tear down what SDL's audio thread
// is still using: the sound stops first, and _exit ends the process without them.
[[noreturn]] void end_on_x(const std::string& why)
{
    if (x_stop_sound)
        x_stop_sound();
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", cmdline_program(), why.c_str());
    _exit(1);
}

int on_x_error(Display* dpy, XErrorEvent* e)
{
    char text[160] = "";
    XGetErrorText(dpy, e->error_code, text, sizeof text);
    end_on_x(std::string("X error on display ") + DisplayString(dpy) + ": " + text + " (request " +
             std::to_string(e->request_code) + "." + std::to_string(e->minor_code) +
             "); the window is gone or cannot be drawn");
}

// Xlib ends the process when this returns, so it does not.
int on_x_io_error(Display* dpy)
{
    end_on_x(std::string("lost the connection to display ") + DisplayString(dpy));
}

}  // namespace

void display_end_on_x_failure(void (*stop_sound)())
{
    x_stop_sound = stop_sound;
    XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_x_io_error);
}

namespace {

// An EWMH window manager announces itself on the root window.
bool window_manager_running(Display* dpy)
{
    Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    int r = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type, &format,
                               &items, &after, &data);
    bool running = r == Success && type == XA_WINDOW && items == 1;
    if (data)
        XFree(data);
    return running;
}

}  // namespace

void display_cover_screen(SDL_Surface* screen)
{
    if (!(screen->flags & SDL_FULLSCREEN))
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return;
    Display* dpy = info.info.x11.display;
    if (info.info.x11.lock_func)
        info.info.x11.lock_func();
    if (!window_manager_running(dpy)) {
        // SDL asks the window manager for full screen and, taking it as granted, draws
        // for the whole screen into a window that has kept its windowed size and place:
        // only the middle of the picture would show. The screen is the root window's size.
        XWindowAttributes root{};
        XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &root);
        XMoveResizeWindow(dpy, info.info.x11.window, 0, 0, static_cast<unsigned>(root.width),
                          static_cast<unsigned>(root.height));
        XRaiseWindow(dpy, info.info.x11.window);
        XSync(dpy, False);
    }
    if (info.info.x11.unlock_func)
        info.info.x11.unlock_func();
}

#else

void display_cover_screen(SDL_Surface*) {}
void display_end_on_x_failure(void (*)()) {}

#endif
