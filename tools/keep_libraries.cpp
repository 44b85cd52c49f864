// Sanitizer build only, linked into the demo: dlclose keeps every library loaded until
// the process ends. SDL loads its drivers' libraries (X11, Mesa, D-Bus, the sound
// servers' clients) with dlopen and unloads them in SDL_Quit; LeakSanitizer checks at
// exit, when frames in an unloaded library have no name that a suppression could match,
// and what a library still loaded keeps in its own globals is no leak at all. No state.
extern "C" int dlclose(void*)
{
    return 0;
}
