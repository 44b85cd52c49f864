// The sound-device operation table and the one registration that fills it for any device.
// Owns the table and its two texts, the host's choice of device rather than the show's
// state: empty until a device registers, written on the main thread before the music clock
// starts, only read afterwards.
#include "sound/sd.h"

#include "base/state.h"
#include "sound/sd_mix.h"

namespace {

struct sd_state {
    sd_operations sd_table{};
    const char* sd_errorstr = "";
    const char* sd_devicename = "";
};
constinit sd_state sd_st;

}  // namespace

sd_operations& sd_table = sd_st.sd_table;

std::int32_t (*&sd_init)() = sd_st.sd_table.device.init;
std::int32_t (*&sd_start)() = sd_st.sd_table.device.start;
std::int32_t (*&sd_stop)() = sd_st.sd_table.device.stop;
std::int32_t (*&sd_shutdown)() = sd_st.sd_table.device.shutdown;
std::int32_t (*&sd_secondhand)() = sd_st.sd_table.device.secondhand;
std::int32_t (*&sd_getsample)(std::int32_t, std::int8_t*, std::uint32_t, std::uint32_t, std::uint32_t,
                              std::int32_t) = sd_st.sd_table.channel.getsample;
std::int32_t (*&sd_setactivechannels)(std::int32_t) = sd_st.sd_table.channel.setactivechannels;
std::int32_t (*&sd_selectchannel)(std::int32_t) = sd_st.sd_table.channel.selectchannel;
std::int32_t (*&sd_setsample)(std::int32_t) = sd_st.sd_table.channel.setsample;
std::int32_t (*&sd_setamigaperiod)(std::int32_t) = sd_st.sd_table.channel.setamigaperiod;
std::int32_t (*&sd_setvolume)(std::int32_t) = sd_st.sd_table.channel.setvolume;
std::int32_t (*&sd_setpanning)(std::int32_t) = sd_st.sd_table.channel.setpanning;
std::int32_t (*&sd_setoffset)(std::uint32_t) = sd_st.sd_table.channel.setoffset;
std::int32_t (*&sd_setmainvolume)(std::int32_t) = sd_st.sd_table.channel.setmainvolume;

const char*& sd_errorstr = sd_st.sd_errorstr;
const char*& sd_devicename = sd_st.sd_devicename;

void sd_reset() { state_reset(sd_st); }

void sd_register(const sd_device& device)
{
    sd_table = {device.controls, sd_mix_functions};
    sd_devicename = device.name;
}
