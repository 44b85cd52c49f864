// The frame loop: the 20-ms frame clock, drawing a frame every two ticks at most,
// presentation on every pass, and the pace between passes. Owns the steering in place;
// the loop's own state is the caller's frame_state. Main thread.
#include "core/frame.h"

#include "base/stop.h"
#include "core/canvas.h"
#include "effects/video.h"
#include "music/cool_vek.h"

const frame_steering* frame_steer;

namespace {

// The frame clock counts the music's ticks.
constexpr std::uint32_t TICK_MS = VEK_TICK_MS;
constexpr std::int32_t TICKS_PER_SECOND = VEK_TICKS_PER_SECOND;

// The frame clock now: whole ticks since it started, by the host's clock.
std::int32_t clock_now(const frame_state& s)
{
    return static_cast<std::int32_t>((host.getticks() - s.start_ticks) / TICK_MS);
}

}  // namespace

void frame_reset()
{
    frame_steer = nullptr;
}

void frame_clock_start(frame_state& s)
{
    s = frame_state{};
    s.start_ticks = host.getticks();
}

bool frame_events(const frame_state* s)
{
    bool quit = false;
    SDL_Event e;
    while (host.pollevent(&e)) {
        if (e.type == SDL_MOUSEBUTTONDOWN)
            quit = true;
        else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE)
            quit = true;
        else if (e.type == SDL_KEYDOWN && s && frame_steer)
            frame_steer->key(e.key.keysym.sym, *s);
    }
    return quit || stop_requested;
}

bool frame_draw(frame_state& s, std::int32_t frametime, std::int32_t position, scene_step_fn scene)
{
    s.video_steps = (VIDEO_FRAMES_PER_SECOND * (frametime - s.last_frametime)) / TICKS_PER_SECOND;
    s.last_frametime = frametime;
    s.position = position;
    displaybuf = buf;
    const bool end = scene(frametime, position, s.video_steps) != 0;
    s.drawn++;
    return end;
}

void frame_pass(frame_state& s, SDL_Surface* screen)
{
    if (frame_events(&s))
        s.quit = true;
    if (!frame_steer || frame_steer->before_clock(s)) {
        s.frametime = clock_now(s);
        if (s.frametime > s.last_frametime + 1 && frame_draw(s, s.frametime, host.position(), host.scene) &&
            !(frame_steer && frame_steer->show_ended()))
            s.quit = true;
    }
    if (frame_steer)
        frame_steer->after_draw();
    host.present(screen);
    if (frame_steer)
        frame_steer->after_present(s);
}

void frame_pace(const frame_state& s)
{
    if (frame_steer && frame_steer->clock_stopped()) {
        host.delay(TICK_MS);
        return;
    }
    std::uint32_t due = s.start_ticks + TICK_MS * static_cast<std::uint32_t>(s.frametime + 1);
    auto wait = static_cast<std::int32_t>(due - host.getticks());
    if (wait > 0)
        host.delay(static_cast<std::uint32_t>(wait));
}

bool music_started()
{
    // The music's position reads VEK_POSITION_BEFORE_START (-37) until its first row;
    // compared unsigned, a negative report keeps waiting too.
    return static_cast<std::uint32_t>(host.position()) <= 100;
}

bool wait_first_row()
{
    while (!music_started()) {
        if (stop_requested)
            return false;
        host.delay(1);
    }
    return true;
}

int frame_loop(frame_state& s, SDL_Surface* screen)
{
    for (;;) {
        frame_pass(s, screen);
        if (s.quit)
            return s.drawn;
        frame_pace(s);
    }
}
