// The sound-device operation table and the one registration that fills it for any device;
// empty until a device registers, written on the main thread before the music clock
// starts, only read afterwards.
#include "sound/sd.h"

#include "sound/sd_mix.h"

std::int32_t (*sd_init)();
std::int32_t (*sd_start)();
std::int32_t (*sd_stop)();
std::int32_t (*sd_shutdown)();
std::int32_t (*sd_secondhand)();
std::int32_t (*sd_getsample)(std::int32_t, std::int8_t*, std::uint32_t, std::uint32_t, std::uint32_t,
                             std::int32_t);
std::int32_t (*sd_setactivechannels)(std::int32_t);
std::int32_t (*sd_selectchannel)(std::int32_t);
std::int32_t (*sd_setsample)(std::int32_t);
std::int32_t (*sd_setamigaperiod)(std::int32_t);
std::int32_t (*sd_setvolume)(std::int32_t);
std::int32_t (*sd_setpanning)(std::int32_t);
std::int32_t (*sd_setoffset)(std::uint32_t);
std::int32_t (*sd_setmainvolume)(std::int32_t);

const char* sd_errorstr = "";
const char* sd_devicename = "";

void sd_reset()
{
    sd_init = nullptr;
    sd_start = nullptr;
    sd_stop = nullptr;
    sd_shutdown = nullptr;
    sd_secondhand = nullptr;
    sd_getsample = nullptr;
    sd_setactivechannels = nullptr;
    sd_selectchannel = nullptr;
    sd_setsample = nullptr;
    sd_setamigaperiod = nullptr;
    sd_setvolume = nullptr;
    sd_setpanning = nullptr;
    sd_setoffset = nullptr;
    sd_setmainvolume = nullptr;
    sd_errorstr = "";
    sd_devicename = "";
}

void sd_register(const sd_device& device)
{
    sd_init = device.init;
    sd_secondhand = device.secondhand;
    sd_start = device.start;
    sd_stop = device.stop;
    sd_shutdown = device.shutdown;
    sd_mix_setfunctions();
    sd_devicename = device.name;
}
