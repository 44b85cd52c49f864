// The music's SDL audio device, kept by threads of its own so that a sound server that
// stalls, is suspended, restarts or goes away never holds the main thread: opening and
// closing wait on the server, and only the keeper's thread does them. While SDL's device
// plays nothing (not answering, stalled, lost) a feeder thread plays the music into
// nothing at the device's pace, so that the show goes on by the system's clock; the
// device takes over again as soon as a server answers. One line on standard error says
// each change ("sound lost: ...", "sound back: ...").
#pragma once
#include "layer.h"
#include <SDL/SDL.h>

// How long the start-up waits for the sound system's answer, and how long a started device
// may take nothing before the feeder plays in its place, milliseconds.
constexpr int KEEPER_ANSWER_MS = 1000;
// How often the keeper tries to open a device again once it was lost, milliseconds.
constexpr int KEEPER_RETRY_MS = 250;
// How long the end waits for the keeper to close a playing device, milliseconds (a tenth
// of it for one that plays nothing): a stop must end the demo within half a second.
constexpr int KEEPER_CLOSE_MS = 250;

// Opens the device for desired (the music's callback wrapped by core/audio.h) on the
// keeper's thread and waits for its answer for KEEPER_ANSWER_MS at most, or until a stop
// signal: 0 when it opened, or when it did not answer in time (the feeder plays meanwhile,
// and one line says so); -1 with SDL's error set when it answered that it cannot open, or
// a thread cannot be made. The device's callbacks are silent until keeper_start. The
// desktop's dsp16_openaudio.
int keeper_open(SDL_AudioSpec* desired, SDL_AudioSpec* obtained);
// The music plays from now on (SDL_PauseAudio's place: 0 plays, else silence).
void keeper_pause_audio(int pause_on);
// The controls' hold: while locked, no callback of the music runs.
void keeper_lock(bool locked);
// Silence at once, from any thread: the music's callback runs no more.
void keeper_silence();
// Closes the device and SDL's audio on the keeper's thread, and ends both threads. True
// when done (or never opened); false when the keeper did not finish in time: it is left waiting on the sound server with SDL's audio thread, and
// the process must end with _exit, not through exit handlers that tear down SDL.
bool keeper_close();
