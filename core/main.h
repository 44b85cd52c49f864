// The demo's entry: video flags, start-up and the frame loop with its 20-ms clock.
#pragma once
#include "layer.h"
#include <SDL/SDL.h>
#include <csignal>
#include <cstdint>

// Flags for SDL_SetVideoMode from the command line and the program's name.
std::uint32_t choose_videoflags(int argc, char** argv);

// Draws one frame for the frame time, music position and video steps; returns 1 when
// the script has run out and the demo should end.
using scene_step_fn = int (*)(std::int32_t frametime, std::int32_t position, std::int32_t video_steps);

// Everything the start-up and the frame loop take from the outside world, replaceable so
// that tests and the offline capture run the same start-up and loop on a simulated clock
// and surface. The default is SDL's.
struct frame_platform {
    std::uint32_t (*getticks)();              // milliseconds
    void (*delay)(std::uint32_t ms);
    int (*pollevent)(SDL_Event* event);       // 1 while an event was taken
    void (*present)(SDL_Surface* screen);
    std::int32_t (*position)();               // music position: order * 100 + row
    scene_step_fn scene;
    void (*init)();                           // before the music device opens
    void (*open_music)();                     // registers the device that plays the music
    SDL_Surface* (*open_video)(std::uint32_t flags);   // the cleared 640 x 480 x 32 surface, or null
    void (*start_music)(std::int32_t screen_hz);
    void (*quit)();                           // after the last presentation
    // The live controls' hold on the music (core/controls.h): while locked the music's
    // clock does not run (its thread waits); paused, the music stands where it is until
    // unpaused; moved, the music was put at music time ms by a jump, and its clock goes on
    // from there.
    void (*lock_music)(bool locked);
    void (*pause_music)(bool paused);
    void (*music_moved)(std::uint32_t ms);
};
extern frame_platform fl_platform;
extern const frame_platform fl_sdl_platform;   // SDL's clock, events, window and audio

// State of the frame loop between passes.
struct frame_state {
    std::uint32_t start_ticks;
    std::int32_t frametime;        // whole 20-ms ticks since start_ticks
    std::int32_t last_frametime;   // frametime of the last drawn frame
    std::int32_t video_steps;
    bool quit;
    int drawn;                     // frames drawn so far
    std::int32_t position = -1;    // music position of the last drawn frame; -1 before the first
};

// Set by a stop signal to its number; the frame loop ends as on Escape.
extern volatile std::sig_atomic_t fl_stop_requested;
// No stop request, as at program start.
void fl_reset();
// Makes SIGINT and SIGTERM (and SIGHUP too when hangup) set fl_stop_requested. SDL
// installs handlers of its own, which turn these signals into close requests that the
// demo ignores, only where a signal still has its default action: installed before
// SDL starts, these stay. Without SA_RESTART, so that a blocked write or wait returns.
void install_stop_handlers(bool hangup = false);

// The preparation before anything of SDL starts: loads the data files and builds the
// effects' tables, in the start-up's order. Returns 0, or 1 after printing "Problem
// loading datas" (standard error says what each folder looked in lacks, or names each
// file that failed to load). program names the program in those lines.
int demo_prepare(const char* program = "demo");
// Hands the loaded module to the music player, once a device is registered. Returns 0,
// or 1 after saying why on standard error.
int demo_load_music(const char* program);

// Starts the frame clock now: frametime 0, nothing drawn yet.
void frame_clock_start(frame_state& s);
// Empties the event queue; returns true for Escape, a mouse-button press or a stop signal.
// With the live controls armed, their keys are handed to them (controls_key) with s.
bool frame_events(const frame_state* s = nullptr);
// Draws the frame for frametime and position with scene: its video steps, the frame
// time and position drawn, the count; returns scene's answer (1 at the end of the script).
int frame_draw(frame_state& s, std::int32_t frametime, std::int32_t position, scene_step_fn scene);
// One pass: events, the live controls' requests, clock, a drawn frame when two ticks have
// passed, presentation, a requested picture.
void frame_pass(frame_state& s, SDL_Surface* screen);
// Sleeps until the next 20-ms tick of the frame clock is due.
void frame_pace(const frame_state& s);
// True once the music stands on its first row (or, by the unsigned comparison, any
// position up to 100).
bool music_at_first_row();
// Waits until the music stands on its first row; false when a stop signal came first.
bool wait_first_row();
// Runs passes until quit, pacing each; returns the frames drawn.
int frame_loop(frame_state& s, SDL_Surface* screen);

// The start-up on the platform in fl_platform, up to the music's start: loads the data,
// starts SDL, the music device and the video mode and starts the music. Returns the
// surface, or null after saying why and shutting SDL down again (exit code 1), or null
// when a stop signal came while the data loaded (exit code 0, as after Escape).
SDL_Surface* demo_start(int argc, char** argv, const char* program);
// The whole program on the platform in fl_platform: returns the process exit code.
// program names the program in messages.
int demo_run(int argc, char** argv, const char* program);
// demo_run on SDL's platform; 1 at once, after one line, when there is no display to open
// and no video driver was chosen (SDL_VIDEODRIVER).
int demo_main(int argc, char** argv);
