// The live controls: the pending requests, the jumps carried out through the landings
// (core/landings.h), the pause and loop clock, the picture, and the keys of the live
// volume (core/audio.h). Owns the requests. Main thread.
#include "core/controls.h"

#include "base/cmdline.h"
#include "core/audio.h"
#include "core/canvas.h"
#include "core/scene.h"
#include "core/landings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <string>

controls_settings controls_options;

namespace {

constexpr std::int32_t NO_JUMP = -1;

struct controls_state {
    bool armed;
    std::int32_t jump_to = NO_JUMP;
    bool pause_asked;
    bool paused;
    bool holding;                  // a looping show shows its final picture
    std::uint32_t clock_stopped_at;
    std::uint32_t hold_until;
    bool music_locked;
    bool awaiting_start;           // a start elsewhere waits for its landing: nothing shown yet
    bool picture_asked;
};
controls_state controls_st;

void lock_music()
{
    if (!controls_st.music_locked && host.lock_music)
        host.lock_music(true);
    controls_st.music_locked = true;
}

void unlock_music()
{
    if (controls_st.music_locked && host.lock_music)
        host.lock_music(false);
    controls_st.music_locked = false;
}

int scene_of_request(const frame_state& s, bool& at_start)
{
    if (controls_st.jump_to != NO_JUMP) {
        const int n = scene_at(controls_st.jump_to);
        at_start = controls_st.jump_to <= scenes[n].first;
        return n;
    }
    const int n = scene_at(s.position);
    at_start = s.position < 0 || s.frametime - controls_scene_frametime(n) < CONTROLS_BACK_WINDOW;
    return n;
}

void set_paused(bool paused)
{
    if (paused == controls_st.paused)
        return;
    controls_st.paused = paused;
    if (host.pause_music)
        host.pause_music(paused);
}

// The next free name for a picture of position: quendal-POS.png, quendal-POS-2.png, ...
std::string picture_name(std::int32_t position)
{
    const std::string base = "quendal-" + std::to_string(position < 0 ? 0 : position);
    std::string name = base + ".png";
    struct stat st{};
    for (int n = 2; lstat(name.c_str(), &st) == 0; n++)
        name = base + "-" + std::to_string(n) + ".png";
    return name;
}

void write_picture(const frame_state& s)
{
    static std::uint32_t pixels[SCREEN_W * SCREEN_H];
    static std::uint8_t grey[SCREEN_W * SCREEN_H];
    present_pixels(pixels, SCREEN_W * 4);
    // The palette's greys have equal red, green and blue: the low byte is the grey.
    for (int i = 0; i < SCREEN_W * SCREEN_H; i++)
        grey[i] = static_cast<std::uint8_t>(pixels[i]);
    const std::string name = picture_name(s.position);
    errno = 0;
    if (!controls_options.write_picture ||
        !controls_options.write_picture(name.c_str(), grey, SCREEN_W, SCREEN_H)) {
        std::fprintf(stderr, "%s: cannot write the picture %s: %s\n", cmdline_program(), name.c_str(),
                     errno != 0 ? std::strerror(errno) : "no picture writer");
        return;
    }
    std::printf("%s\n", name.c_str());
    std::fflush(stdout);
}

}  // namespace

void controls_jump(std::int32_t position)
{
    if (!controls_st.armed || position < 0)
        return;
    // No row lies above 63: such a position means the next order's first row.
    if (position % 100 >= LANDING_ORDER_ROWS)
        position = (position / 100 + 1) * 100;
    controls_st.jump_to = position < SCENE_END_POSITION ? position : SCENE_END_POSITION - 1;
}

void controls_next_scene(const frame_state& s)
{
    bool at_start = false;
    const int n = scene_of_request(s, at_start);
    if (n + 1 < SCENE_COUNT)
        controls_jump(scenes[n + 1].first);
}

void controls_previous_scene(const frame_state& s)
{
    bool at_start = false;
    const int n = scene_of_request(s, at_start);
    controls_jump(scenes[at_start && n > 0 ? n - 1 : n].first);
}

void controls_home() { controls_jump(0); }

void controls_toggle_pause()
{
    if (controls_st.armed)
        controls_st.pause_asked = !controls_st.pause_asked;
}

void controls_set_pause(bool paused)
{
    if (controls_st.armed)
        controls_st.pause_asked = paused;
}

void controls_screenshot() { controls_st.picture_asked = true; }

void controls_volume_step(int steps) { audio_volume_step(steps); }

void controls_toggle_mute() { audio_toggle_mute(); }

bool controls_paused() { return controls_st.paused; }
bool controls_jump_pending() { return controls_st.jump_to != NO_JUMP; }

bool controls_key(SDLKey key, const frame_state& s)
{
    switch (key) {
    case SDLK_RIGHT:
        controls_next_scene(s);
        return true;
    case SDLK_LEFT:
        controls_previous_scene(s);
        return true;
    case SDLK_HOME:
        controls_home();
        return true;
    case SDLK_SPACE:
        controls_toggle_pause();
        return true;
    case SDLK_F12:
        controls_screenshot();
        return true;
    case SDLK_UP:
        controls_volume_step(1);
        return true;
    case SDLK_DOWN:
        controls_volume_step(-1);
        return true;
    case SDLK_m:
        controls_toggle_mute();
        return true;
    default:
        return false;
    }
}

namespace {

// How the armed controls steer the frame loop.
const frame_steering steering = {
    .key = controls_key,
    .before_clock = controls_before_clock,
    .show_ended = controls_show_ended,
    .after_draw = controls_after_draw,
    .after_present = controls_after_present,
    .clock_stopped = controls_clock_stopped,
};

}  // namespace

void controls_begin() { landings_begin(controls_options.enabled && controls_options.make_apart); }

void controls_arm()
{
    landings_prepare();
    controls_st.armed = true;
    frame_steer = &steering;
    controls_jump(controls_options.start);
    // A start elsewhere: the music's clock, about to start, waits for the jump.
    if (controls_st.jump_to != NO_JUMP) {
        controls_st.awaiting_start = true;
        lock_music();
    }
}

bool controls_landings_made() { return landings_made(); }

void controls_end()
{
    // The music's clock held for a start that never landed would hold the host's quit,
    // which waits for the clock's thread.
    unlock_music();
    controls_st.awaiting_start = false;
    landings_end();
}

bool controls_armed() { return controls_st.armed; }

std::int32_t controls_scene_frametime(int n) { return landings_scene_frametime(n); }

bool controls_before_clock(frame_state& s)
{
    if (!controls_st.armed)
        return true;
    if (controls_st.holding && static_cast<std::int32_t>(host.getticks() - controls_st.hold_until) >= 0)
        controls_home();
    // A jump whose landing is still being made waits for it while the show goes on as it
    // is (or stands: paused, or before a start elsewhere), its keys and Escape answered.
    if (controls_st.jump_to != NO_JUMP && landings_settled(controls_st.jump_to)) {
        lock_music();
        const std::int32_t target = controls_st.jump_to;
        controls_st.jump_to = NO_JUMP;
        const bool starting = controls_st.awaiting_start;
        controls_st.awaiting_start = false;
        if (!landings_seek(s, target, controls_st.paused && !controls_st.holding)) {
            // Nothing to land on: a start elsewhere starts at the beginning instead, its
            // frame clock from now, as the music's.
            if (starting)
                frame_clock_land(s, frame_landing{0, s});
            unlock_music();
            return !controls_st.paused && !controls_st.holding;
        }
        if (controls_st.holding) {
            controls_st.holding = false;
            controls_st.pause_asked = false;
            set_paused(false);
        }
        // Paused, the show draws the frame it landed on in this pass and stays paused there;
        // its clock stands from now.
        controls_st.clock_stopped_at = host.getticks();
        return true;
    }
    if (controls_st.pause_asked != controls_st.paused && !controls_st.holding) {
        if (controls_st.pause_asked) {
            controls_st.clock_stopped_at = host.getticks();
        } else {
            // Time spent paused is no frame time.
            frame_clock_resume(s, controls_st.clock_stopped_at);
        }
        set_paused(controls_st.pause_asked);
    }
    return !controls_st.paused && !controls_st.holding && !controls_st.awaiting_start;
}

void controls_after_draw()
{
    // Before a start elsewhere the music stays held until its landing.
    if (!controls_st.awaiting_start)
        unlock_music();
}

void controls_after_present(const frame_state& s)
{
    // Asked for after a jump that still waits for its landing, the picture is the landing's.
    if (!controls_st.picture_asked || controls_st.jump_to != NO_JUMP)
        return;
    controls_st.picture_asked = false;
    write_picture(s);
}

bool controls_show_ended()
{
    if (!controls_st.armed || !controls_options.loop)
        return false;
    controls_st.holding = true;
    controls_st.hold_until = host.getticks() + CONTROLS_LOOP_HOLD_MS;
    set_paused(true);
    controls_st.pause_asked = true;
    return true;
}

bool controls_clock_stopped() { return controls_st.paused || controls_st.holding || controls_st.awaiting_start; }

void controls_reset()
{
    controls_end();
    if (frame_steer == &steering)
        frame_steer = nullptr;
    controls_st = controls_state{};
    controls_options = controls_settings{};
}
