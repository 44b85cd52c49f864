// The landings: snapshots of the whole show, with its frame state and music time, every
// LANDING_ROWS rows and at each scene's first position, made by one bounded run of the
// show from the start; and the seek, which restores the landing before a target and runs
// the show forward offline to it. On the desktop a process of their own makes them while
// the show starts; where there is none (a web page), or none that works, this process
// makes them, and one line on standard error says why.
#pragma once
#include "layer.h"
#include <sys/types.h>
#include <cstddef>
#include <cstdint>

#include "core/frame.h"
#include "core/scene.h"

// Where landings are made: every LANDING_ROWS rows of every order, and at every scene's
// first position, so that a jump runs the show forward at most LANDING_ROWS rows from the
// landing before it (about 60 ms of the processor's time in the heaviest scene).
constexpr std::int32_t LANDING_ROWS = 32;
constexpr std::int32_t LANDING_ORDER_ROWS = 64;   // rows of an order; no row lies above 63
constexpr int LANDING_POINTS_MAX =
    (SCENE_END_POSITION / 100 + 1) * (LANDING_ORDER_ROWS / LANDING_ROWS) + SCENE_COUNT;

// The landing points of the show, ascending, into points (room for LANDING_POINTS_MAX);
// returns how many.
int list_points(std::int32_t* points);

// The system's calls for the process that makes the landings: the real ones, which tests
// replace to make them fail.
struct landings_system_calls {
    void* (*mmap)(void* at, std::size_t bytes, int prot, int flags, int fd, off_t offset);
    pid_t (*fork)();
    pid_t (*waitpid)(pid_t pid, int* status, int options);
};
extern landings_system_calls landings_sys;

// Forks the process that makes the landings when make_apart, into a block it shares with
// this one; when it cannot, landings_prepare makes them here. Called after the data and
// the effects' tables, before anything of SDL starts a thread; the process ends with this
// one, whatever ends it.
void landings_begin(bool make_apart);
// Before the music starts: takes the start's landing here and, unless a process of their
// own makes the rest, makes them all here, leaving the show exactly as it found it.
void landings_prepare();
// Whether a jump to target can land now: its landing and the next are made, or the run
// has ended (or its process did: landings_seek then makes the rest here).
[[nodiscard]] bool landings_settled(std::int32_t target);
// The show at target: the state just before its first frame at or after target is drawn,
// the frame clock reading that frame's time; the start (target 0) lands before the first
// frame, unless paused, where the landing frame is drawn at once and stands. The music is
// held off by the caller. False, with the show left as it is, when there are no landings.
[[nodiscard]] bool landings_seek(frame_state& s, std::int32_t target, bool paused);
// True once the run that makes the landings has ended.
[[nodiscard]] bool landings_made();
// Frame-loop time of scene n's first drawn frame as the show runs from the start; 0 while
// its landing is not made.
[[nodiscard]] std::int32_t landings_scene_frametime(int n);
// Ends the process making the landings, if it still runs, and lets the landings go.
void landings_end();
// As at program start: no landings, no process.
void landings_reset();
