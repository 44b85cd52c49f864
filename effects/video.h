// The bitmap video player: seven 1-bit animations stepped, turned at their ends or
// wrapped, restarted or reversed on a trigger, and drawn black and white over the shown
// canvas.
#pragma once
#include "layer.h"
#include <cstdint>

#include "base/state.h"

constexpr int VIDEO_COUNT = 7;
// The rate the animations were drawn for: a drawn frame advances them by this many frames
// a second of frame time.
constexpr std::int32_t VIDEO_FRAMES_PER_SECOND = 30;
constexpr int VIDEO_FRAME_BYTES = 8000;   // 200 rows of 40 bytes, least significant bit leftmost

// The animations as the data loader reads them, by video index:
extern std::uint8_t* dd;            // 0
extern std::uint8_t* onnettomuus;   // 1
extern std::uint8_t* na_eka;        // 2
extern std::uint8_t* na_toka;       // 3
extern std::uint8_t* paa;           // 4
extern std::uint8_t* siunaus;       // 5
extern std::uint8_t* ukko;          // 6

inline constexpr std::int32_t video_length[VIDEO_COUNT] = {80, 80, 40, 40, 40, 40, 40};   // frames
extern const std::int32_t video_speed[VIDEO_COUNT];
extern std::int32_t (&video_dir)[VIDEO_COUNT];     // +1 or -1
extern std::int32_t (&video_frame)[VIDEO_COUNT];   // the frame shown last

// Bytes of video v that the player reads: all its frames.
constexpr std::int32_t video_bytes(int v) { return video_length[v] * VIDEO_FRAME_BYTES; }

// Advances video `video` by steps (after the trigger: 1 restart, 2 reverse, 3 skip
// ahead), turning at the last frame when bounce is nonzero or wrapping otherwise, and
// draws the frame over the 320 x 192 shown pixels of canvas.
void draw_video(std::uint8_t* canvas, std::int32_t video, std::int32_t bounce, std::int32_t trigger,
                std::int32_t steps);
// The same advance without the drawing: returns the frame to show, or -1 for a video out
// of range, which stays as it was.
std::int32_t video_step(std::int32_t video, std::int32_t bounce, std::int32_t trigger, std::int32_t steps);
// Fills the 2048-byte expansion table, module storage, and returns it: entry b is the
// eight canvas pixels of video byte b.
std::uint8_t* make_bittable();
// Every video back on frame 0, running forward, and no expansion table: program start.
void video_reset();
// The videos' places and directions as one region, for a snapshot of the show.
void video_regions(state_region region);
// The expansion table, built on the first draw and only read after: no part of a snapshot.
void video_table_regions(state_region region);
