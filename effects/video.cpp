// The bitmap video player: owns the seven videos' places and directions and the
// expansion table that turns one video byte into its eight canvas pixels. Main thread only.
#include "effects/video.h"

#include "effects/canvas_layout.h"

#include <cstddef>
#include <cstring>

std::uint8_t* dd;
std::uint8_t* onnettomuus;
std::uint8_t* na_eka;
std::uint8_t* na_toka;
std::uint8_t* paa;
std::uint8_t* siunaus;
std::uint8_t* ukko;

const std::int32_t video_speed[VIDEO_COUNT] = {1, 1, 1, 1, 1, 1, 1};

namespace {

struct video_state {
    std::int32_t video_dir[VIDEO_COUNT] = {1, 1, 1, 1, 1, 1, 1};
    std::int32_t video_frame[VIDEO_COUNT]{};
};
constinit video_state video_st;

// Built on the first draw and only read after: no part of a snapshot, so a process that
// restores one builds its own on its own first draw.
struct video_tables {
    alignas(8) std::uint8_t bittable_storage[2048]{};
    std::uint8_t* bittable = nullptr;   // null until the first draw builds the table
};
constinit video_tables video_built;

}  // namespace

std::int32_t (&video_dir)[VIDEO_COUNT] = video_st.video_dir;
std::int32_t (&video_frame)[VIDEO_COUNT] = video_st.video_frame;

namespace {

constexpr int ROW_BYTES = CANVAS_W / 8;   // a video row: eight pixels a byte
constexpr int SKIP_FRAMES = 15;           // how far the skip-ahead trigger jumps

std::uint8_t* const* const video_data[VIDEO_COUNT] = {&dd, &onnettomuus, &na_eka, &na_toka, &paa, &siunaus, &ukko};

// The frame a video turning at both ends reaches from raw, where raw is its place
// counted without turning; the direction flips once for every end it turned at.
std::int64_t fold(std::int64_t raw, std::int64_t len, std::int32_t& dir)
{
    const std::int64_t period = 2 * (len - 1);
    std::int64_t r = raw % period;
    if (r < 0)
        r += period;
    if (r < len - 1)
        return r;
    dir = -dir;
    return period - r;
}

// Advances video v by steps and returns the frame to show. A single turn at an end
// covers every step of a normal frame; a step long enough to overshoot again (a stall
// of the frame loop) is folded back into the video so the drawing stays in its data.
std::int32_t advance(int v, std::int32_t bounce, std::int32_t steps)
{
    const std::int64_t len = video_length[v];
    const std::int64_t d = std::int64_t{video_speed[v]} * steps;
    const std::int32_t dir = video_dir[v];
    const std::int64_t raw = video_frame[v] + dir * d;
    std::int64_t f = raw;
    if (f < 0) {
        video_dir[v] = 1;
        f += 2 * d;
    }
    if (f >= len) {
        if (bounce) {
            video_dir[v] = -1;
            f -= 2 * d;
        } else {
            f -= len;
        }
    }
    if (f < 0 || f >= len) {
        if (bounce) {
            std::int32_t turned = dir;   // the fold replaces the single turns above
            f = fold(raw, len, turned);
            video_dir[v] = turned;
        } else {
            f %= len;
            if (f < 0)
                f += len;
        }
    }
    return static_cast<std::int32_t>(f);
}

}  // namespace

std::uint8_t* make_bittable()
{
    std::uint8_t* table = video_built.bittable_storage;
    std::memset(table, 0, sizeof video_built.bittable_storage);
    for (int b = 0; b < 256; b++)
        for (int j = 0; j < 8; j++)
            if (b & (1 << j))
                table[8 * b + j] = 255;
    return table;
}

std::int32_t video_step(std::int32_t video, std::int32_t bounce, std::int32_t trigger, std::int32_t steps)
{
    if (video < 0 || video >= VIDEO_COUNT)
        return -1;
    const int v = video;
    const std::int32_t len = video_length[v];
    switch (trigger) {
    case 1:
        video_dir[v] = 1;
        video_frame[v] = 0;
        break;
    case 2:
        video_dir[v] = -video_dir[v];
        break;
    case 3:
        video_frame[v] += SKIP_FRAMES;
        video_dir[v] = 1;
        if (video_frame[v] >= len)
            video_frame[v] = len - 1;
        break;
    default:
        break;
    }
    const std::int32_t f = advance(v, bounce, steps);
    video_frame[v] = f;
    return f;
}

void draw_video(std::uint8_t* canvas, std::int32_t video, std::int32_t bounce, std::int32_t trigger,
                std::int32_t steps)
{
    const std::int32_t f = video_step(video, bounce, trigger, steps);
    if (f < 0)
        return;
    if (!video_built.bittable)
        video_built.bittable = make_bittable();
    const std::uint8_t* src = *video_data[video];
    if (!src)
        return;   // nothing loaded yet: the place moves, nothing is drawn
    src += static_cast<std::size_t>(VIDEO_FRAME_BYTES) * static_cast<std::size_t>(f);
    for (int y = 0; y < CANVAS_SHOWN_H; y++, src += ROW_BYTES)
        for (int k = 0; k < ROW_BYTES; k++, canvas += 8)
            std::memcpy(canvas, video_built.bittable + (src[k] << 3), 8);
}

void video_reset()
{
    state_reset(video_st);
    state_reset(video_built);
}

void video_regions(state_region region) { state_regions(video_st, region); }

void video_table_regions(state_region region) { state_regions(video_built, region); }
