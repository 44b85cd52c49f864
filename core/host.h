// What a host gives the demo's start-up, frame loop and live controls: a clock, events, a
// surface to present on and a device for the music. Three hosts fill it: the desktop's
// SDL (core/desktop.h), the offline capture on a simulated clock (core/offline.h) and the
// web page (web/web_main.cpp); tests put their own simulated pieces in.
#pragma once
#include "layer.h"
#include <SDL/SDL.h>
#include <cstdint>

// Draws one frame for the frame time, music position and video steps; returns 1 when
// the script has run out and the demo should end.
using scene_step_fn = int (*)(std::int32_t frametime, std::int32_t position, std::int32_t video_steps);
// Runs a scene step for the frame loop: true when the script has run out.
[[nodiscard]] inline bool scene_ran_out(scene_step_fn scene, std::int32_t frametime, std::int32_t position,
                                        std::int32_t video_steps)
{
    return scene(frametime, position, video_steps) != 0;
}

struct host_ops {
    std::uint32_t (*getticks)();              // milliseconds
    void (*delay)(std::uint32_t ms);
    int (*pollevent)(SDL_Event* event);       // 1 while an event was taken
    void (*present)(SDL_Surface* screen);
    std::int32_t (*position)();               // music position: order * 100 + row
    scene_step_fn scene;
    void (*init)();                           // before the music device opens
    void (*open_music)();                     // registers the device that plays the music
    SDL_Surface* (*open_video)(std::uint32_t flags);   // the cleared 640 x 480 x 32 surface, or null
    void (*start_music)(std::int32_t screen_hz);
    void (*quit)();                           // after the last presentation
    // The live controls' hold on the music (core/controls.h): while locked the music's
    // clock does not run (its thread waits); paused, the music stands where it is until
    // unpaused; moved, the music was put at music time ms by a jump, and its clock goes on
    // from there.
    void (*lock_music)(bool locked);
    void (*pause_music)(bool paused);
    void (*music_moved)(std::uint32_t ms);
    // The host's own state where core cannot name it (the page's, which lives above core);
    // the registry's "host" entry calls it. Null where the registry lists the host itself.
    void (*reset)();
};
// The host in charge: each host's entry puts its own here before the start-up. Empty
// until then; the host's choice, which no reset touches.
extern host_ops host;
