// demo-capture's parts and what they hand each other: the video presets (presets.cpp),
// the options (options.cpp), ffmpeg and its pipes (ffmpeg.cpp), the range and the
// progress line (range.cpp) and the outputs (outputs.cpp); main.cpp runs them in order.
// Declarations only.
#pragma once
#include "base/cmdline.h"
#include "base/stop.h"
#include "core/offline.h"
#include "music/cool_vek.h"
#include "tools/output.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::int32_t NO_POSITION = -1;
// Frames a second: the offline show presents once a music tick.
constexpr std::int32_t FRAME_RATE = VEK_TICKS_PER_SECOND;

// The video files (presets.cpp): each preset's file format, frame and ffmpeg's encoding.

// The frame as sent to ffmpeg, digested or put in a still: width x height grey bytes, the
// show's 640 x 480 picture scaled with nearest pixels to picture_w x picture_h with its
// corner at (x, y), black around it.
struct frame_geometry {
    int width, height;
    int x, y;
    int picture_w, picture_h;
};

struct video_preset {
    const char* name;             // --preset NAME
    const char* extension;        // the only file name ending it writes; null: .mp4, .mov or .mkv
    const char* format;           // that file's format, as the user knows it
    int width, height;            // a frame of its own size, the picture centred 4:3 at full
                                  // height; 0 x 0: the show's picture times --scale
    const char* const* args;      // ffmpeg's output options for it, null-terminated
};
extern const video_preset PRESET_DEFAULT;   // H.264 and AAC, for watching
extern const video_preset PRESET_WEB;       // for video sites, which encode it again
extern const video_preset PRESET_ARCHIVE;   // FFV1 and FLAC, lossless
// The preset of a --preset name, or null.
const video_preset* preset_named(const char* name);
// The frame of a preset at a --scale.
frame_geometry preset_frame(const video_preset& p, int scale);

// Options (options.cpp): parsed once on the main thread, read-only afterwards.

enum class mode { video, wav, hash, still };

struct capture_options {
    mode what = mode::video;
    const video_preset* preset = &PRESET_DEFAULT;
    const char* preset_option = nullptr;   // as given: "--lossless" or "--preset NAME"; null
    int scale = 1;
    frame_geometry frame{};
    std::int32_t from = NO_POSITION;
    std::int32_t to = NO_POSITION;
    std::int32_t still = NO_POSITION;
    long ffmpeg_wait = 30;       // seconds ffmpeg may take nothing, or take to end
    std::string out;
    std::string container;       // ffmpeg's name of the output format
};

// Reads the command line; a wrong one ends the program with the usage and status 2,
// --help and --version with their answer and status 0.
void options_parse(int argc, char** argv);
const capture_options& options();

// ffmpeg (ffmpeg.cpp): the child process, the threads that feed its two pipes and the one
// that passes on its messages.

// Writes all n bytes into a descriptor. A descriptor in non-blocking mode (a pipe to
// ffmpeg) is waited on in short polls, so that a stop signal is seen within 0.1 s and a
// reader that takes nothing for --ffmpeg-wait seconds sets *stalled and fails.
bool write_all(int fd, const std::uint8_t* p, std::size_t n, bool* stalled = nullptr);
// Finds ffmpeg on PATH; says so and returns false when there is none.
bool ffmpeg_find();
// Whether ffmpeg has been started (by the first frame of the range).
bool ffmpeg_running();
// Starts ffmpeg writing into the output o; false after saying why.
bool ffmpeg_start(const output& o);
// Queue a copy of n bytes for ffmpeg's video or sound pipe; false when the pipe is
// broken or a stop signal came while the queue was full.
bool ffmpeg_feed_video(const std::uint8_t* p, std::size_t n);
bool ffmpeg_feed_audio(const std::uint8_t* p, std::size_t n);
bool ffmpeg_audio_broken();
// Closes both pipes and waits for ffmpeg, at most --ffmpeg-wait seconds; true when it
// ended well after taking everything and wrote something into o. abandon kills it
// instead of letting it finish, as does a stop signal or an ffmpeg that has stopped
// taking data. Says why it failed, unless it was abandoned or stopped.
bool ffmpeg_finish(const output& o, bool abandon);

// The range and the progress line (range.cpp): which presentations and samples of the
// show belong to the capture.

// The song's course, played by the replay routine alone in a child process: the tick at
// which it first stands at or after each of two positions (-1: never) and the highest
// position it reaches.
struct song_course {
    bool known = false;
    std::int64_t ticks[2] = {-1, -1};
    std::int32_t highest = -1;
};
song_course follow_song(std::int32_t first, std::int32_t second);
// Refuses, with a message, the positions that the song never reaches.
bool positions_reached(const song_course& c);
// Starts the clocks of the progress line (shown only on a terminal).
void progress_begin(const song_course& c);
// The offline show's hooks: pick the range's frames and samples and hand them to the
// outputs.
bool range_frame(const offline_frame& f);
void range_audio(const std::int16_t* s, std::int32_t n, std::int64_t first);
// After the show: the progress line's last state.
void range_end_progress();
// Says why the capture has nothing to show for itself, if so.
bool range_complete();
std::int64_t range_frames();
std::int64_t range_samples();

// The outputs (outputs.cpp): the raw frames, the digests, the WAV file, the still, and
// the file that ffmpeg writes.

// Opens the output file and starts the digests; false after saying why.
bool outputs_open();
// One frame of the range, or n samples of it; false, or outputs_broken() afterwards,
// when the output could not take them.
bool outputs_frame(const offline_frame& f);
void outputs_audio(const std::int16_t* s, std::int64_t n);
bool outputs_broken();
// Removes the unfinished output after a stop signal, ffmpeg stopped first.
void outputs_abandon();
// Finishes the output after the show: ok when the show ran and the range is whole.
// Prints the digests, commits or removes the file; returns the exit status.
int outputs_finish(bool ok, std::int64_t frames, std::int64_t samples);

// main.cpp: after a stop signal, one line, nothing written; returns 128 + the signal.
int interrupted();
