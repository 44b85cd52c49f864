// The live controls: the scene-start snapshots, the seek that restores and fast-forwards,
// the pending requests, the pause and loop clock, the picture and the live volume. Owns
// the snapshots, the requests and the volume. Main thread, except the two atomic volume
// settings, which the audio thread reads (core/audio.h).
#include "core/controls.h"

#include "base/cmdline.h"
#include "base/stop.h"
#include "core/canvas.h"
#include "core/scene.h"
#include "core/snapshot.h"
#include "music/cool_vek.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

controls_settings controls_options = {.enabled = false, .start = -1, .loop = false, .write_picture = nullptr};

namespace {

constexpr std::uint32_t TICK_MS = VEK_TICK_MS;
constexpr std::int32_t NO_JUMP = -1;

// The show at one moment of a run from the start: its state and its frame clock.
struct landing {
    bool taken;
    show_snapshot state;
    std::uint32_t ms;              // music time: ticks played x 20 ms
    std::int32_t last_frametime;
    std::int32_t video_steps;
    std::int32_t position;         // of the last drawn frame; -1 before the first
    int drawn;
};

struct controls_state {
    bool armed;
    landing scenes[SCENE_COUNT];   // [0] the start; [n] just before scene n's first frame
    std::int32_t jump_to = NO_JUMP;
    bool pause_asked;
    bool paused;
    bool holding;                  // a looping show shows its final picture
    std::uint32_t clock_stopped_at;
    std::uint32_t hold_until;
    bool music_locked;
    bool picture_asked;
};
controls_state cs;

std::atomic<int> volume{CONTROLS_VOLUME_STEPS};
std::atomic<bool> muted{false};

void lock_music()
{
    if (!cs.music_locked && host.lock_music)
        host.lock_music(true);
    cs.music_locked = true;
}

void unlock_music()
{
    if (cs.music_locked && host.lock_music)
        host.lock_music(false);
    cs.music_locked = false;
}

void take(landing& l, std::uint32_t ms, const frame_state& f)
{
    snapshot_save(l.state);
    l.ms = ms;
    l.last_frametime = f.last_frametime;
    l.video_steps = f.video_steps;
    l.position = f.position;
    l.drawn = f.drawn;
    l.taken = true;
}

// Runs the show offline from music time *ms and frame state f (no presentation) until the
// next frame to draw stands at or after target, taking each scene's snapshot it passes.
// Returns false when the show ends first, or a stop signal comes: the program is ending,
// and a run of the whole show (the arming, some seconds in a sanitizer's build) need not
// finish first.
bool fast_forward(std::uint32_t& ms, frame_state& f, std::int32_t target)
{
    for (;;) {
        if (stop_requested)
            return false;
        const auto t = static_cast<std::int32_t>(ms / TICK_MS);
        if (t > f.last_frametime + 1) {
            const std::int32_t position = vek_position();
            for (int n = 1; n < SCENE_COUNT && scenes[n].first <= position; n++)
                if (!cs.scenes[n].taken)
                    take(cs.scenes[n], ms, f);
            if (position >= target)
                return true;
            if (frame_draw(f, t, position, scene_step))
                return false;
        }
        vek_play_tick();
        ms += TICK_MS;
    }
}

// The latest snapshot at or before target.
const landing& latest_before(std::int32_t target)
{
    int n = scene_at(target);
    while (n > 0 && !cs.scenes[n].taken)
        n--;
    return cs.scenes[n];
}

// Lands the show at target: the state just before its first frame at or after target is
// drawn, the frame clock reading that frame's time. The music is held off by the caller.
void seek(frame_state& s, std::int32_t target)
{
    const landing& from = latest_before(target);
    snapshot_restore(from.state);
    std::uint32_t ms = from.ms;
    frame_state f = s;
    f.last_frametime = from.last_frametime;
    f.video_steps = from.video_steps;
    f.position = from.position;
    f.drawn = from.drawn;
    // Targets stop short of the end, which every run reaches: the forward run lands.
    if (target > 0)
        fast_forward(ms, f, target);
    f.frametime = static_cast<std::int32_t>(ms / TICK_MS);
    frame_clock_set(f, ms);
    s = f;
    if (host.music_moved)
        host.music_moved(ms);
}

int scene_of_request(const frame_state& s, bool& at_start)
{
    if (cs.jump_to != NO_JUMP) {
        const int n = scene_at(cs.jump_to);
        at_start = cs.jump_to <= scenes[n].first;
        return n;
    }
    const int n = scene_at(s.position);
    at_start = s.position < 0 || s.frametime - controls_scene_frametime(n) < CONTROLS_BACK_WINDOW;
    return n;
}

void set_paused(bool paused)
{
    if (paused == cs.paused)
        return;
    cs.paused = paused;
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
    if (cs.armed && position >= 0)
        cs.jump_to = position < SCENE_END_POSITION ? position : SCENE_END_POSITION - 1;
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
    if (cs.armed)
        cs.pause_asked = !cs.pause_asked;
}

void controls_set_pause(bool paused)
{
    if (cs.armed)
        cs.pause_asked = paused;
}

void controls_screenshot() { cs.picture_asked = true; }

void controls_volume_step(int steps)
{
    int v = volume.load() + steps;
    volume.store(v < 0 ? 0 : v > CONTROLS_VOLUME_STEPS ? CONTROLS_VOLUME_STEPS : v);
}

void controls_toggle_mute() { muted.store(!muted.load()); }

bool controls_paused() { return cs.paused; }
bool controls_jump_pending() { return cs.jump_to != NO_JUMP; }
int controls_volume() { return volume.load(); }
bool controls_muted() { return muted.load(); }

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

void controls_arm()
{
    show_snapshot before;
    snapshot_save(before);
    for (landing& l : cs.scenes)
        l = landing{};
    // The start, as the music's clock starts it; then the whole show once, offline.
    vek_start_pulled(VEK_TICKS_PER_SECOND);
    vek_play_tick();
    frame_state f{};
    std::uint32_t ms = 0;
    take(cs.scenes[0], ms, f);
    fast_forward(ms, f, SCENE_END_POSITION);
    snapshot_restore(before);
    screenHz.store(0, std::memory_order_release);
    cs.armed = true;
    frame_steer = &steering;
    controls_jump(controls_options.start);
    // A start elsewhere: the music's clock, about to start, waits for the first pass's jump.
    if (cs.jump_to != NO_JUMP)
        lock_music();
}

bool controls_armed() { return cs.armed; }

std::int32_t controls_scene_frametime(int n)
{
    if (n < 0 || n >= SCENE_COUNT || !cs.scenes[n].taken)
        return 0;
    return static_cast<std::int32_t>(cs.scenes[n].ms / TICK_MS);
}

bool controls_before_clock(frame_state& s)
{
    if (!cs.armed)
        return true;
    if (cs.holding && static_cast<std::int32_t>(host.getticks() - cs.hold_until) >= 0)
        controls_home();
    if (cs.jump_to != NO_JUMP) {
        lock_music();
        seek(s, cs.jump_to);
        cs.jump_to = NO_JUMP;
        if (cs.holding) {
            cs.holding = false;
            cs.pause_asked = false;
            set_paused(false);
        }
        // Paused, the show draws the frame it landed on in this pass and stays paused there;
        // its clock stands from now.
        cs.clock_stopped_at = host.getticks();
        return true;
    }
    if (cs.pause_asked != cs.paused && !cs.holding) {
        if (cs.pause_asked) {
            cs.clock_stopped_at = host.getticks();
        } else {
            // Time spent paused is no frame time.
            frame_clock_resume(s, cs.clock_stopped_at);
        }
        set_paused(cs.pause_asked);
    }
    return !cs.paused && !cs.holding;
}

void controls_after_draw() { unlock_music(); }

void controls_after_present(const frame_state& s)
{
    if (!cs.picture_asked)
        return;
    cs.picture_asked = false;
    write_picture(s);
}

bool controls_show_ended()
{
    if (!cs.armed || !controls_options.loop)
        return false;
    cs.holding = true;
    cs.hold_until = host.getticks() + CONTROLS_LOOP_HOLD_MS;
    if (host.pause_music)
        host.pause_music(true);
    cs.paused = true;
    cs.pause_asked = true;
    return true;
}

bool controls_clock_stopped() { return cs.paused || cs.holding; }

void controls_reset()
{
    if (frame_steer == &steering)
        frame_steer = nullptr;
    cs = controls_state{};
    controls_options = controls_settings{.enabled = false, .start = -1, .loop = false, .write_picture = nullptr};
    volume.store(CONTROLS_VOLUME_STEPS);
    muted.store(false);
}
