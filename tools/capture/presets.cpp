// The video files demo-capture makes: for each preset its file format, its frame and the
// options that tell ffmpeg how to encode it. No state (constant tables); any thread.
#include "tools/capture/capture.h"

#include "core/canvas.h"

#include <cstring>

// The web preset's key frame interval (25) and its sound's start (0.04 s) are in frames.
static_assert(FRAME_RATE == 50, "the web preset counts 50 frames a second");

namespace {

// For watching: H.264 at a quality that hides nothing of the picture, AAC sound.
const char* const DEFAULT_ARGS[] = {
    "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p",
    "-c:a", "aac", "-b:a", "192k", nullptr};

// For video sites, which encode every upload again: a file that survives that well.
// The settings follow YouTube's published upload advice, "Recommended upload encoding
// settings" (YouTube Help, support.google.com/youtube/answer/1722171), as we know it:
//   MP4 without edit lists, the index (moov atom) at the front ("fast start");
//   H.264, progressive, High profile, 2 consecutive B-frames, closed GOP of half the frame
//   rate, CABAC, variable bit rate, 4:2:0 chroma; the frame rate it was made at;
//   12 Mb/s for 1080p at a high frame rate (48, 50 or 60; 8 Mb/s at 24 to 30);
//   16:9 frames (1920 x 1080 for 1080p), BT.709 colour for SDR;
//   AAC-LC, stereo, 48 kHz, 384 kb/s for stereo.
// Sites give a 1080-line upload far more bits than a 480-line one, which is why the
// picture goes up to 1080 lines here, with nearest pixels so that it stays sharp.
const char* const WEB_ARGS[] = {
    // x264's High profile uses CABAC and a variable bit rate by itself; a key frame every
    // 25 frames (half of 50 a second) and no others (scene cuts add none), closed GOPs.
    "-c:v", "libx264", "-profile:v", "high", "-pix_fmt", "yuv420p", "-b:v", "12M",
    "-g", "25", "-keyint_min", "25", "-sc_threshold", "0", "-flags", "+cgop", "-bf", "2",
    "-aspect", "16:9",
    "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "tv",
    // The mono soundtrack at its full level on both channels. Without edit lists the file
    // cannot say where its streams begin: the first picture comes 2 frames (0.04 s) in,
    // after the B-frames' delay, while the AAC encoder's 1024 priming samples play from
    // the start. 896 samples of silence after them (1024 + 896 = 0.04 s at 48000 Hz)
    // start the sound with the picture.
    "-c:a", "aac", "-profile:a", "aac_low", "-b:a", "384k",
    "-af", "pan=stereo|c0=c0|c1=c0,aresample=48000,adelay=896S:all=1",
    "-use_editlist", "0", nullptr};

// The frames and the sound exactly: FFV1 (version 3) and FLAC, in Matroska.
const char* const ARCHIVE_ARGS[] = {"-c:v", "ffv1", "-level", "3", "-c:a", "flac", nullptr};

}  // namespace

const video_preset PRESET_DEFAULT = {
    .name = "default", .extension = nullptr, .format = nullptr, .width = 0, .height = 0, .args = DEFAULT_ARGS};
// 1080p, the 16:9 frame that video sites show at full size.
const video_preset PRESET_WEB = {
    .name = "web", .extension = ".mp4", .format = "MP4", .width = 1920, .height = 1080, .args = WEB_ARGS};
const video_preset PRESET_ARCHIVE = {
    .name = "archive", .extension = ".mkv", .format = "Matroska", .width = 0, .height = 0, .args = ARCHIVE_ARGS};

const video_preset* preset_named(const char* name)
{
    for (const video_preset* p : {&PRESET_WEB, &PRESET_ARCHIVE})
        if (std::strcmp(p->name, name) == 0)
            return p;
    return nullptr;
}

frame_geometry preset_frame(const video_preset& p, int scale)
{
    if (p.width == 0)
        return {SCREEN_W * scale, SCREEN_H * scale, 0, 0, SCREEN_W * scale, SCREEN_H * scale};
    // The show's 4:3 at the frame's full height, in the middle.
    const int picture_w = p.height * SCREEN_W / SCREEN_H;
    return {p.width, p.height, (p.width - picture_w) / 2, 0, picture_w, p.height};
}
