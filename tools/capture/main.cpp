// demo-capture: the demo offline, through its own start-up, frame loop, scene step and
// music on a simulated clock, to a PNG still, a WAV soundtrack, digests of the frames and
// the sound, or a video file encoded by ffmpeg from raw frames and sound on two pipes.
// This file runs the parts in order; no state of its own. Main thread.
#include "tools/capture/capture.h"

#include "base/stdfd.h"
#include "core/scene.h"

#include <algorithm>
#include <csignal>
#include <cstdio>

int interrupted()
{
    std::fprintf(stderr, "%s: interrupted; nothing written\n", cmdline_program());
    return 128 + stop_requested;
}

namespace {

int capture()
{
    const capture_options& opt = options();
    const std::int32_t first = opt.what == mode::still ? opt.still : std::max(opt.from, 0);
    const std::int32_t last = opt.what == mode::still ? opt.still
                              : opt.to != NO_POSITION ? opt.to
                                                      : SCENE_END_POSITION;
    const song_course course = follow_song(first, last);
    if (!positions_reached(course))
        return 1;
    if (opt.what == mode::video && !ffmpeg_find())
        return 1;
    if (!outputs_open())
        return stop_requested ? interrupted() : 1;   // a FIFO's open waits for a reader

    progress_begin(course);
    const int status = offline_run({range_frame, range_audio, nullptr}, cmdline_program());
    range_end_progress();

    if (stop_requested) {
        outputs_abandon();
        return interrupted();
    }
    // ok: the show ran and the range is whole; an output that failed is told once
    // ffmpeg, if any, has had its say.
    bool ok = false;
    if (status != 0)
        std::fprintf(stderr, "%s: the demo could not start\n", cmdline_program());
    else
        ok = outputs_broken() || range_complete();
    return outputs_finish(ok, range_frames(), range_samples());
}

}  // namespace

int main(int argc, char** argv)
{
    stdfd_keep_taken();
    // Ctrl-C, kill and a hang-up end the frame loop as Escape does; the capture then
    // stops ffmpeg and removes its unfinished file. A pipe to an ffmpeg that has died
    // fails a write instead of killing the capture.
    cmdline_set_program(argv[0]);
    stop_install_handlers(true);
    output_watch_stop_flag(&stop_requested);
    std::signal(SIGPIPE, SIG_IGN);
    tools_check_stdout_at_exit(cmdline_program());
    options_parse(argc, argv);
    return capture();
}
