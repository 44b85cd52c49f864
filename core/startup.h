// The demo's start-up, on whichever host is in charge (core/host.h): window or full
// screen from the command line, the data and the effects' tables, the music device and
// the song, the video mode and the palette, the live controls, the music's start; then
// the wait for the song's first row and the frame loop.
#pragma once
#include "layer.h"
#include <SDL/SDL.h>
#include <cstdint>

// Window or full screen: a window when asked for (the one argument -w), swapped by a
// program name whose last character is 'w'. program may be null or empty.
[[nodiscard]] bool choose_window(const char* program, bool asked);
// Flags for SDL_SetVideoMode: a window, or full screen.
[[nodiscard]] std::uint32_t videoflags_for(bool window);
// Flags for SDL_SetVideoMode from the command line and the program's name: the one
// argument -w asks for a window.
std::uint32_t choose_videoflags(int argc, char** argv);

// The preparation before anything of SDL starts: loads the data files and builds the
// effects' tables, in the start-up's order. False after printing "Problem loading datas"
// (standard error says what each folder looked in lacks, or names each file that failed
// to load).
[[nodiscard]] bool demo_prepare();
// Hands the loaded module to the music player, once a device is registered. False after
// saying why on standard error.
[[nodiscard]] bool demo_load_music();

// The start-up on the host in charge, up to the music's start: loads the data, starts
// SDL, the music device and the video mode and starts the music. Returns the surface, or
// null after saying why and shutting SDL down again (exit code 1), or null when a stop
// signal came while the data loaded (exit code 0, as after Escape).
SDL_Surface* demo_start(bool window);
// The whole program on the host in charge: the start-up, the wait for the first row,
// the frame loop and the host's quit. Returns the process exit code.
int demo_run(bool window);
