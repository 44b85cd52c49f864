// The sound-device operation table: fourteen operations that a device fills when it
// registers, in one table assigned as a whole, and two texts for diagnosis.
#pragma once
#include "layer.h"
#include <cstdint>

// What a device brings to the table: its five device controls.
struct sd_device_controls {
    std::int32_t (*init)();
    std::int32_t (*start)();
    std::int32_t (*stop)();
    std::int32_t (*shutdown)();
    std::int32_t (*secondhand)();
};
// What the mixer brings, the same for every device: its nine channel controls.
struct sd_channel_controls {
    // Registers sample n: data, length, loop start and loop end in bytes, loop flag.
    std::int32_t (*getsample)(std::int32_t n, std::int8_t* data, std::uint32_t length, std::uint32_t loopstart,
                              std::uint32_t loopend, std::int32_t looped);
    std::int32_t (*setactivechannels)(std::int32_t n);
    std::int32_t (*selectchannel)(std::int32_t n);
    std::int32_t (*setsample)(std::int32_t n);
    std::int32_t (*setamigaperiod)(std::int32_t period);
    std::int32_t (*setvolume)(std::int32_t volume);
    std::int32_t (*setpanning)(std::int32_t panning);    // 0 left .. 255 right
    std::int32_t (*setoffset)(std::uint32_t offset);     // play position in bytes
    std::int32_t (*setmainvolume)(std::int32_t volume);  // 0..252
};
struct sd_operations {
    sd_device_controls device;
    sd_channel_controls channel;
};
// The table: empty until a device registers.
extern sd_operations& sd_table;

// The operations by their own names, each a slot of sd_table.
extern std::int32_t (*&sd_init)();
extern std::int32_t (*&sd_start)();
extern std::int32_t (*&sd_stop)();
extern std::int32_t (*&sd_shutdown)();
extern std::int32_t (*&sd_secondhand)();
extern std::int32_t (*&sd_getsample)(std::int32_t n, std::int8_t* data, std::uint32_t length,
                                     std::uint32_t loopstart, std::uint32_t loopend, std::int32_t looped);
extern std::int32_t (*&sd_setactivechannels)(std::int32_t n);
extern std::int32_t (*&sd_selectchannel)(std::int32_t n);
extern std::int32_t (*&sd_setsample)(std::int32_t n);
extern std::int32_t (*&sd_setamigaperiod)(std::int32_t period);
extern std::int32_t (*&sd_setvolume)(std::int32_t volume);
extern std::int32_t (*&sd_setpanning)(std::int32_t panning);
extern std::int32_t (*&sd_setoffset)(std::uint32_t offset);
extern std::int32_t (*&sd_setmainvolume)(std::int32_t volume);

extern const char*& sd_errorstr;     // error text of a device that failed to open
extern const char*& sd_devicename;   // name of the registered device

// The table empty and both texts empty, as at program start.
void sd_reset();

// A device: its controls and its name.
struct sd_device {
    sd_device_controls controls;
    const char* name;
};
// Registers a device: the table becomes its controls and the mixer's, in one assignment,
// and its name goes into sd_devicename.
void sd_register(const sd_device& device);
