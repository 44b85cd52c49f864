// The frame loop: its state between passes, its 20-ms clock, the drawn frame, the pass
// (events, clock, draw, presentation), the pacing and the loop; and what else may steer a
// pass (the live controls, core/controls.h).
#pragma once
#include "layer.h"
#include <SDL/SDL.h>
#include <cstddef>
#include <cstdint>

#include "core/host.h"

// State of the frame loop between passes.
struct frame_state {
    std::uint32_t start_ticks;
    std::int32_t frametime;        // whole 20-ms ticks since start_ticks
    std::int32_t last_frametime;   // frametime of the last drawn frame
    std::int32_t video_steps;
    bool quit;
    int drawn;                     // frames drawn so far
    std::int32_t position = -1;    // music position of the last drawn frame; -1 before the first
    // With a sound device the clock reads the music time heard instead (core/audio.h): it
    // holds held_frametime until the device's stream reaches resume_sample, where the
    // sound mixed since the clock was last set begins.
    std::int32_t held_frametime;
    std::int64_t resume_sample;
    std::int32_t heard_position = -1;   // the music position heard at frametime
    std::int64_t heard_sample = -1;     // the stream's sample where that tick began; -1 by the host's clock
    std::uint32_t next_tick_due;        // host time the next tick is heard
    // Fallen behind, the loop is still bringing the frames it passed over forward: the
    // canvases hold no picture of the show yet, so nothing is presented and the pace
    // does not wait.
    bool behind = false;
};

// Where a landing (core/landings.h) puts the frame loop: the music time and the frame
// state of the show from the start there.
struct frame_landing {
    std::uint32_t ms;
    frame_state frame;
};

// What steers a pass beyond its own rules, each at its point of the pass. The live
// controls put theirs here when they are armed; no steering, as at program start, leaves
// the loop to its clock, Escape, the mouse and the end of the script.
struct frame_steering {
    // A key press other than Escape, with the loop's state.
    bool (*key)(SDLKey key, const frame_state& s);
    // Before the clock: may move the frame clock (a jump, a pause's end); false when the
    // clock stands in this pass and nothing is drawn.
    bool (*before_clock)(frame_state& s);
    // The script has run out: true when the show holds its last picture instead of ending.
    bool (*show_ended)();
    void (*after_draw)();
    void (*after_present)(const frame_state& s);
    // True while the clock stands (paused, holding): the pace is then one tick a pass.
    bool (*clock_stopped)();
};
extern const frame_steering* frame_steer;   // null: no steering

// No steering, as at program start.
void frame_reset();

// Starts the frame clock now: frametime 0, nothing drawn yet.
void frame_clock_start(frame_state& s);
// The clock now reads music time ms and goes on from there (a jump, a pause's end). With
// a sound device it stands there until the sound mixed from now on is heard, so that what
// the device still plays from before does not move it.
void frame_clock_set(frame_state& s, std::uint32_t ms);
// A jump has landed: s takes the landing's last drawn frame (its time, video steps,
// position and count) and its clock reads the landing's music time from now.
void frame_clock_land(frame_state& s, const frame_landing& landing);
// After a pause: the clock goes on from what it read at host time stopped_at.
void frame_clock_resume(frame_state& s, std::uint32_t stopped_at);
// Frame time and music position now: whole ticks of the music heard through the sound
// device, or without one whole ticks since the clock started by the host's clock (with the
// music's position as it stands).
void frame_clock_read(frame_state& s);
// The delay setting's keys: K makes the sound later by a step (the picture waits longer),
// J earlier; each change is one line on standard output. False for other keys.
bool frame_delay_key(SDLKey key);
// Empties the event queue; returns true for Escape, a mouse-button press or a stop signal.
// Other keys go to the steering's key with s, when there is one.
bool frame_events(const frame_state* s = nullptr);
// Draws the frame for frametime and position with scene: its video steps, the frame
// time and position drawn, the count; true when scene says the script has run out.
[[nodiscard]] bool frame_draw(frame_state& s, std::int32_t frametime, std::int32_t position, scene_step_fn scene);
// Draws a frame that the show passes over on its way to a later one: as frame_draw, with
// the calls that keep the show's state (scene_state_calls), whole only where its picture
// reaches a later frame (scene_picture_carries); its picture is not the show's.
[[nodiscard]] bool frame_draw_passed(frame_state& s, std::int32_t frametime, std::int32_t position,
                                     scene_step_fn scene);
// Most host time one pass spends on frames passed over; the rest waits for the next pass.
constexpr std::uint32_t FRAME_CATCH_UP_MS = 40;
// One pass: events, the steering's part, clock, the frame due when two ticks have passed
// (the frames passed over since the last brought forward first, over several passes when
// they take long), presentation unless still behind.
void frame_pass(frame_state& s, SDL_Surface* screen);
// Sleeps until the next 20-ms tick of the frame clock is due; not at all while behind.
void frame_pace(const frame_state& s);
// True while the music's position reads 0 to 100, compared unsigned: the song has started
// (from the first row to the second order's first) and the position before the first row,
// -37, keeps it false. A song already past position 100 reads as not started.
[[nodiscard]] bool music_started();
// Waits until the music stands on its first row; false when a stop signal came first.
[[nodiscard]] bool wait_first_row();
// Runs passes until quit, pacing each; returns the frames drawn.
int frame_loop(frame_state& s, SDL_Surface* screen);
