// The SDL audio device: opens SDL audio paused in the mixer's format and installs the
// device controls and the mixer's channel controls. It is the only SDL audio device, for
// both formats, though its name (sd_dsp16, dsp16_*) says 16-bit: it opens signed 16-bit
// at 44100 Hz and, at a lower rate (22050 Hz, the menu's answer '1'), unsigned 8-bit.
#pragma once
#include "layer.h"
#include <SDL/SDL.h>
#include <cstdint>

// The host's choice of output, members of the module's host state.
extern std::int32_t& basefreq;   // output rate in Hz
extern SDL_AudioSpec& wanted;    // the format asked of SDL_OpenAudio
// The source of the device's samples, which SDL calls on its audio thread: the music
// interface's audio callback (this layer cannot name it, being below the music).
using dsp16_source = void (*)(void* userdata, Uint8* stream, int len);
// SDL_OpenAudio, replaceable so that a test can see the format asked for.
extern int (*dsp16_openaudio)(SDL_AudioSpec* desired, SDL_AudioSpec* obtained);
// SDL_PauseAudio, replaceable with the device it opened: a host that opens the device on a
// thread of its own also plays and pauses it there.
extern void (*dsp16_pauseaudio)(int pause_on);

// The rate and the format as at program start.
void dsp16_reset();
// Registers the SDL audio device at rate Hz, fed by callback, 8-bit below 44100 Hz
// despite the name: 1 when the device opened, else 0 with sd_errorstr set and the table
// untouched.
std::int32_t sd_dsp16_init(std::int32_t rate, dsp16_source callback);
// Opens SDL audio at rate Hz, paused, fed by callback; 1 when SDL accepted the format.
std::int32_t dsp16_initcard(std::int32_t rate, dsp16_source callback);
std::int32_t dsp16_init();            // initialises the mixer at basefreq
std::int32_t dsp16_start();           // does nothing: the music interface unpauses
std::int32_t dsp16_stop();            // does nothing
std::int32_t dsp16_shutdown();        // closes SDL audio
std::int32_t dsp16_dummyfunction();   // does nothing
