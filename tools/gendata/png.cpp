// Grey PNG writing through libpng, for the generator's review sheets, the capture tool's
// stills and the desktop icons. No state.
#include "tools/gendata/png.h"

#include <png.h>

#include <cstdio>

namespace {

// channels: 1 for grey, 2 for grey and alpha (PNG_FORMAT_GA).
bool write_png(const std::string& path, int width, int height, int channels, png_uint_32 format,
               const std::vector<std::uint8_t>& pixels)
{
    if (pixels.size() < static_cast<std::size_t>(width) * height * channels)
        return false;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(width);
    img.height = static_cast<png_uint_32>(height);
    img.format = format;
    if (!png_image_write_to_file(&img, path.c_str(), 0, pixels.data(), width * channels, nullptr)) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), img.message);
        return false;
    }
    return true;
}

}  // namespace

bool write_grey_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels)
{
    return write_png(path, width, height, 1, PNG_FORMAT_GRAY, pixels);
}

bool write_grey_alpha_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels)
{
    return write_png(path, width, height, 2, PNG_FORMAT_GA, pixels);
}
