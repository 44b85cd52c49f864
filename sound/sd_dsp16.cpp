// The SDL audio device, 16-bit or 8-bit whatever its name says: owns the output rate and
// the audio format asked of SDL, the host's choice. Its registration, mixer initialisation
// and shutdown run on the main thread; the callback it installs runs on SDL's audio thread.
#include "sound/sd_dsp16.h"

#include "base/state.h"
#include "sound/sd.h"
#include "sound/sd_mix.h"

namespace {

constexpr std::int32_t MIN_16BIT_RATE = MIX_RATE_16BIT;   // lower rates run 8-bit
constexpr Uint16 BUFFER_SAMPLES = 2048;          // samples per callback

struct dsp16_state {
    std::int32_t basefreq = MIX_RATE_16BIT;   // before a registration
    SDL_AudioSpec wanted{};
};
constinit dsp16_state dsp16_st;

}  // namespace

std::int32_t& basefreq = dsp16_st.basefreq;
SDL_AudioSpec& wanted = dsp16_st.wanted;
int (*dsp16_openaudio)(SDL_AudioSpec*, SDL_AudioSpec*) = SDL_OpenAudio;
void (*dsp16_pauseaudio)(int) = SDL_PauseAudio;

void dsp16_reset() { state_reset(dsp16_st); }

std::int32_t dsp16_initcard(std::int32_t rate, dsp16_source callback)
{
    basefreq = rate;
    wanted = SDL_AudioSpec{};
    wanted.freq = rate;
    wanted.format = rate >= MIN_16BIT_RATE ? AUDIO_S16MSB : AUDIO_U8;
    wanted.channels = 1;
    wanted.samples = BUFFER_SAMPLES;
    wanted.callback = callback;
    wanted.userdata = nullptr;
    return dsp16_openaudio(&wanted, nullptr) >= 0 ? 1 : 0;
}

std::int32_t dsp16_init()
{
    sd_mix_init(basefreq);
    return 0;
}

std::int32_t dsp16_start() { return 0; }

std::int32_t dsp16_stop() { return 0; }

std::int32_t dsp16_shutdown()
{
    SDL_CloseAudio();
    return 0;
}

std::int32_t dsp16_dummyfunction() { return 0; }

std::int32_t sd_dsp16_init(std::int32_t rate, dsp16_source callback)
{
    if (!dsp16_initcard(rate, callback)) {
        sd_errorstr = "SDL audio error";
        return 0;
    }
    sd_register({.controls = {.init = dsp16_init,
                              .start = dsp16_start,
                              .stop = dsp16_stop,
                              .shutdown = dsp16_shutdown,
                              .secondhand = dsp16_dummyfunction},
                 .name = "SDL audio"});
    return 1;
}
