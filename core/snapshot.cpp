// Saving and restoring the show's state regions through the registry (core/registry.h).
// Owns only the cursor of the copy in progress; main thread, with the music clock held
// off (the music's own thread writes the music's regions), or the process that makes the
// controls' landings.
#include "core/snapshot.h"

#include "core/registry.h"

#include <cstring>

namespace {

std::uint8_t* save_at;
const std::uint8_t* restore_at;
std::size_t total;

void count_region(void*, std::size_t size) { total += size; }

void save_region(void* at, std::size_t size)
{
    std::memcpy(save_at, at, size);
    save_at += size;
}

void restore_region(void* at, std::size_t size)
{
    std::memcpy(at, restore_at, size);
    restore_at += size;
}

// Hands every region of the show's state to region, in the registry's order.
void each_region(state_region region)
{
    for (int i = 0; i < demo_state_count; i++)
        if (demo_state[i].regions)
            demo_state[i].regions(region);
}

}  // namespace

std::size_t snapshot_size()
{
    total = 0;
    each_region(count_region);
    return total;
}

void snapshot_save(std::uint8_t* into)
{
    save_at = into;
    each_region(save_region);
}

void snapshot_restore(const std::uint8_t* from)
{
    restore_at = from;
    each_region(restore_region);
}
