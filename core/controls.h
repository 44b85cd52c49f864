// Watching the show one's own way: start anywhere, jump by scene, pause, loop, take a
// picture, change the volume. Every jump lands on the show exactly as a run from the start
// has it there, through the landings (core/landings.h).
// Keys and requests act in the frame loop's next pass (frame_pass), which the controls
// steer once armed, so a page that drives the loop one pass at a time calls the same
// functions as the desktop's keys.
#pragma once
#include "layer.h"
#include <SDL/SDL.h>
#include <cstdint>

#include "core/frame.h"

// What the program asks for before its start-up.
struct controls_settings {
    bool enabled = false;    // keys and requests act; the snapshots are made at start-up
    std::int32_t start = -1; // a music position to start at; -1 for the beginning
    bool loop = false;       // after the final picture, back to the beginning, forever
    // The landings are made by a process forked at start-up, so that the show starts at
    // once; otherwise (as in a web page), or when that process cannot start or dies, here.
    bool make_apart = false;
    // Writes a width x height grey picture, one byte a pixel; false, with errno saying why,
    // when it cannot.
    bool (*write_picture)(const char* path, const std::uint8_t* grey, int width, int height) = nullptr;
};
extern controls_settings controls_options;

// How long the final picture stays before a looping show starts again.
constexpr std::uint32_t CONTROLS_LOOP_HOLD_MS = 4000;
// Within this many frame-clock ticks of a scene's start, Left goes to the scene before.
constexpr std::int32_t CONTROLS_BACK_WINDOW = 50;

// Requests, all carried out in the next pass; each jump lands where the last one asked.
void controls_jump(std::int32_t position);          // the first frame drawn at or after position
void controls_next_scene(const frame_state& s);     // the next scene's start (none after the last)
void controls_previous_scene(const frame_state& s); // this scene's start, or the one before early in it
void controls_home();                               // the beginning of the show
void controls_toggle_pause();                       // pauses, or resumes where it paused
                                                    // (a jump while paused shows where it
                                                    // landed and stays paused)
void controls_set_pause(bool paused);              // pauses or resumes, whatever it was
void controls_screenshot();                         // the picture as shown, after the pass presents it
void controls_volume_step(int steps);               // up (> 0) or down the live main volume
void controls_toggle_mute();                        // (core/audio.h)

bool controls_paused();
bool controls_jump_pending();

// Answers one key press: Right, Left, Home, Space, F12, Up, Down and M; false for others.
bool controls_key(SDLKey key, const frame_state& s);

// The landings' process, when the controls are enabled and make them apart (landings_begin).
// Called after the data and the effects' tables, before anything of SDL starts a thread
// (demo_start does it).
void controls_begin();
// Arms the controls before the music starts (demo_start does it when enabled): the
// landings' start, and all of them unless a process of their own makes them
// (landings_prepare). The start position, if any, waits as a jump, with the music held until the
// jump (the frame loop's first pass). From then on the controls steer the frame loop
// (frame_steer). A jump waits for the landing it needs while Escape, a mouse button and
// the stop signals still end the demo.
void controls_arm();
// True once the run that makes the landings has ended.
bool controls_landings_made();
// Ends the process making the landings, if it still runs, and lets the landings go; lets
// go of the music if a start elsewhere still holds it. Before the host's quit.
void controls_end();
bool controls_armed();
// Frame-loop time of scene n's first drawn frame as the show runs from the start.
std::int32_t controls_scene_frametime(int n);

// The controls' part of a pass, as they steer the frame loop: before the clock, carries
// out a pause, a jump or a loop's return and says whether the clock runs in this pass;
// after the draw, lets the music go on; after the presentation, writes a requested picture.
bool controls_before_clock(frame_state& s);
void controls_after_draw();
void controls_after_present(const frame_state& s);
// The show has drawn its end: true when a looping show holds its final picture instead of ending.
bool controls_show_ended();
// The loop's pace while the clock stands (paused or holding): true when it does.
bool controls_clock_stopped();

// All of the above as at program start: options off, no requests.
void controls_reset();
