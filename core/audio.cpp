// The live volume between the music and the device, and the reading of the mixer's 16-bit
// samples. Owns the music's callback as the device was opened with it; audio_play runs on
// SDL's audio thread (the page's one thread in the browser) and reads only that callback,
// set before the device opened, and the controls' atomic volume.
#include "core/audio.h"

#include "core/controls.h"
#include "sound/sd_mix.h"

namespace {

struct audio_state {
    void (*music_callback)(void* userdata, Uint8* stream, int len);
    bool sixteen;   // the device plays 16-bit samples, else unsigned 8-bit ones
};
audio_state audio_st;

}  // namespace

void audio_scale_live(std::uint8_t* stream, int len, bool sixteen)
{
    const int v = controls_muted() ? 0 : controls_volume();
    if (v == CONTROLS_VOLUME_STEPS)
        return;
    if (sixteen) {
        for (int i = 0; i + 1 < len; i += 2) {
            auto y = static_cast<std::uint16_t>(audio_sample(stream + i) * v / CONTROLS_VOLUME_STEPS);
            stream[i] = static_cast<std::uint8_t>(y >> 8);
            stream[i + 1] = static_cast<std::uint8_t>(y);
        }
    } else {
        for (int i = 0; i < len; i++)
            stream[i] = static_cast<std::uint8_t>((stream[i] - MIX_SILENCE_8BIT) * v / CONTROLS_VOLUME_STEPS +
                                                  MIX_SILENCE_8BIT);
    }
}

void audio_wrap(SDL_AudioSpec& spec)
{
    audio_st.music_callback = spec.callback;
    audio_st.sixteen = spec.format != AUDIO_U8;
    spec.callback = audio_play;
}

void audio_play(void* userdata, Uint8* stream, int len)
{
    audio_st.music_callback(userdata, stream, len);
    audio_scale_live(stream, len, audio_st.sixteen);
}

int audio_open(SDL_AudioSpec* desired, SDL_AudioSpec* obtained)
{
    SDL_AudioSpec spec = *desired;
    audio_wrap(spec);
    return SDL_OpenAudio(&spec, obtained);
}

void audio_reset()
{
    audio_st = audio_state{};
}
