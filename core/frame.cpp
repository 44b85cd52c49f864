// The frame loop: the 20-ms frame clock, drawing a frame every two ticks at most (and,
// fallen behind, the frames passed over brought forward first), presentation on every
// pass that has the show's picture, and the pace between passes. Owns the steering in place;
// the loop's own state is the caller's frame_state. Main thread.
#include "core/frame.h"

#include "base/stop.h"
#include "core/audio.h"
#include "core/canvas.h"
#include "core/scene.h"
#include "effects/video.h"
#include "music/cool_vek.h"

#include <cstdio>

const frame_steering* frame_steer;

namespace {

// The frame clock counts the music's ticks.
constexpr std::uint32_t TICK_MS = VEK_TICK_MS;
constexpr std::int32_t TICKS_PER_SECOND = VEK_TICKS_PER_SECOND;
// The show draws a frame every two ticks.
constexpr std::int32_t FRAME_TICKS = 2;

// The frame clock now: whole ticks since it started, by the host's clock.
std::int32_t clock_now(const frame_state& s)
{
    return static_cast<std::int32_t>((host.getticks() - s.start_ticks) / TICK_MS);
}

// The frame clock by the sound heard: the tick that the device's stream plays now, found
// in the music's record of its mixed ticks. Until the sound mixed since the clock was set
// is heard, or when the record has no tick there, it holds.
void clock_heard(frame_state& s)
{
    const std::uint32_t now = host.getticks();
    std::int64_t heard = 0;
    vek_tick_mark mark{};
    if (!audio_heard_sample(now, heard) || heard < s.resume_sample || !vek_record_find(heard, mark)) {
        s.frametime = s.held_frametime;
        s.heard_position = host.position();
        s.heard_sample = -1;
        const std::uint32_t wait = audio_ms_until(now, s.resume_sample);
        s.next_tick_due = now + (wait > 0 && wait < TICK_MS ? wait : TICK_MS);
        return;
    }
    s.frametime = mark.ms / static_cast<std::int32_t>(TICK_MS);
    s.heard_position = mark.position;
    s.heard_sample = mark.sample;
    const std::uint32_t wait = audio_ms_until(now, mark.sample + vek_tick_samples(audio_rate()));
    // Heard up to the last sample the device took (a stalled sound server, or callbacks
    // late): nothing moves until it takes more, which the loop waits a tick for.
    const bool stands = heard >= audio_next_sample() - 1;
    s.next_tick_due = now + (stands ? TICK_MS : wait > 0 ? wait : 1);
}

// The music position the show has at frame time t, at or before the frame time the
// clock reads: with a sound device, the position of the tick of music time t in the
// music's record, which began whole ticks of samples before the tick heard (between
// jumps a tick's sample follows from its music time); by the host's clock, where the
// music stands. False when the record no longer holds that tick, or holds another there
// (a jump came between).
bool position_at(const frame_state& s, std::int32_t t, std::int32_t& position)
{
    if (t == s.frametime) {
        position = s.heard_position;
        return true;
    }
    if (s.heard_sample < 0) {
        position = host.position();
        return true;
    }
    const std::int64_t sample = s.heard_sample - std::int64_t{s.frametime - t} * vek_tick_samples(audio_rate());
    vek_tick_mark mark{};
    if (!vek_record_find(sample, mark) || mark.ms != t * static_cast<std::int32_t>(TICK_MS))
        return false;
    position = mark.position;
    return true;
}

// Draws the frame due now, the last of the show's frames (every FRAME_TICKS ticks from
// the last drawn) at or before the frame time the clock reads, after bringing the frames
// between forward (frame_draw_passed); the frame before the script runs out is drawn
// whole, as the show ends on its picture. Once the frames passed over have taken
// FRAME_CATCH_UP_MS in this pass the rest waits for the next, the loop behind until then.
// When the record no longer holds a frame's position, the frame at the clock's frame time
// is drawn at once instead. True when the script has run out.
bool catch_up(frame_state& s, scene_step_fn scene)
{
    const std::uint32_t began = host.getticks();
    const std::int32_t due = s.last_frametime + FRAME_TICKS * ((s.frametime - s.last_frametime) / FRAME_TICKS);
    s.behind = false;
    std::int32_t t = s.last_frametime + FRAME_TICKS;
    std::int32_t position = 0;
    if (!position_at(s, t, position))
        return frame_draw(s, s.frametime, s.heard_position, scene);
    for (;;) {
        if (t == due)
            return frame_draw(s, t, position, scene);
        std::int32_t next = 0;
        if (!position_at(s, t + FRAME_TICKS, next))
            return frame_draw(s, s.frametime, s.heard_position, scene);
        if (next >= SCENE_END_POSITION ? frame_draw(s, t, position, scene) : frame_draw_passed(s, t, position, scene))
            return true;
        t += FRAME_TICKS;
        position = next;
        if (host.getticks() - began >= FRAME_CATCH_UP_MS) {
            s.behind = true;
            return false;
        }
    }
}

}  // namespace

void frame_reset()
{
    frame_steer = nullptr;
}

void frame_clock_start(frame_state& s)
{
    s = frame_state{};
    frame_clock_set(s, 0);
}

void frame_clock_set(frame_state& s, std::uint32_t ms)
{
    s.start_ticks = host.getticks() - ms;
    s.held_frametime = static_cast<std::int32_t>(ms / TICK_MS);
    s.resume_sample = audio_next_sample();
}

void frame_clock_land(frame_state& s, const frame_landing& landing)
{
    s.last_frametime = landing.frame.last_frametime;
    s.video_steps = landing.frame.video_steps;
    s.position = landing.frame.position;
    s.drawn = landing.frame.drawn;
    s.frametime = static_cast<std::int32_t>(landing.ms / TICK_MS);
    frame_clock_set(s, landing.ms);
}

void frame_clock_resume(frame_state& s, std::uint32_t stopped_at)
{
    if (audio_device_clock()) {
        // Where the heard sound stood; the sound the device played out since is passed over.
        s.held_frametime = s.frametime;
        s.resume_sample = audio_next_sample();
        return;
    }
    s.start_ticks += host.getticks() - stopped_at;
}

void frame_clock_read(frame_state& s)
{
    if (audio_device_clock()) {
        clock_heard(s);
        return;
    }
    s.frametime = clock_now(s);
    s.heard_position = host.position();
    s.heard_sample = -1;
}

bool frame_delay_key(SDLKey key)
{
    if (key != SDLK_j && key != SDLK_k)
        return false;
    audio_set_delay(audio_delay() + (key == SDLK_k ? AUDIO_DELAY_STEP_MS : -AUDIO_DELAY_STEP_MS));
    std::printf("audio delay %d ms\n", audio_delay());
    std::fflush(stdout);
    return true;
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
        else if (e.type == SDL_KEYDOWN && frame_delay_key(e.key.keysym.sym))
            continue;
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
    const bool end = scene_ran_out(scene, frametime, position, s.video_steps);
    s.drawn++;
    return end;
}

bool frame_draw_passed(frame_state& s, std::int32_t frametime, std::int32_t position, scene_step_fn scene)
{
    const scene_call_table calls = scene_calls;
    scene_calls = scene_state_calls(calls, scene_picture_carries(position));
    const bool end = frame_draw(s, frametime, position, scene);
    scene_calls = calls;
    return end;
}

void frame_pass(frame_state& s, SDL_Surface* screen)
{
    if (frame_events(&s))
        s.quit = true;
    if (!frame_steer || frame_steer->before_clock(s)) {
        frame_clock_read(s);
        if (s.frametime > s.last_frametime + 1 && catch_up(s, host.scene) &&
            !(frame_steer && frame_steer->show_ended()))
            s.quit = true;
    }
    if (frame_steer)
        frame_steer->after_draw();
    // Behind, the last picture of the show stays on the screen.
    if (s.behind)
        return;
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
    if (s.behind)
        return;
    const std::uint32_t due = audio_device_clock()
                                  ? s.next_tick_due
                                  : s.start_ticks + TICK_MS * static_cast<std::uint32_t>(s.frametime + 1);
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
