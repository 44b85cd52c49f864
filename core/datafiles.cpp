// The list of the data files with the sizes their consumers read, from the consumers' own
// constants, and the two blocks read by name, which the loader fills and frees (the others'
// pointers live with their effects). Read by any thread.
#include "core/datafiles.h"

#include "effects/canvas_layout.h"
#include "effects/ratas.h"
#include "effects/stripes.h"
#include "effects/video.h"
#include "music/pt.h"

namespace {

constexpr data_file picture_file(const char* name, std::uint8_t** block, std::size_t size)
{
    return {name, block, size, DATA_SIZE_SLACK * size, 0};
}

constexpr data_file video_file(const char* name, std::uint8_t** block, int v)
{
    const auto size = static_cast<std::size_t>(video_bytes(v));
    return {name, block, size, DATA_SIZE_SLACK * size, video_length[v]};
}

}  // namespace

std::uint8_t* musakki;
std::uint8_t* quendal;

const data_file data_files[DATA_FILE_COUNT] = {
    // Any module the format can describe; its own loader judges the rest.
    {"tehas2.mod", &musakki, 0, PT_MODULE_MAX_BYTES, 0},
    video_file("dd.raw", &dd, 0),
    video_file("na_eka.raw", &na_eka, 2),
    video_file("na_toka.raw", &na_toka, 3),
    video_file("onnettomuus.raw", &onnettomuus, 1),
    video_file("paa.raw", &paa, 4),
    video_file("siunaus.raw", &siunaus, 5),
    video_file("ukko.raw", &ukko, 6),
    picture_file("ratas.raw", &ratas, RATAS_BYTES),
    picture_file("kooste.raw", &kooste, KOOSTE_BYTES),
    picture_file("quendal.raw", &quendal, CANVAS_SHOWN_BYTES),
};
