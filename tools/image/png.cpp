// Grey PNG writing through libpng, for the tools' pictures: review sheets, the capture
// tool's stills, the glyph picture and the desktop icons. No state; the caller's thread.
#include "tools/image/png.h"

#include "base/cmdline.h"

#include <png.h>

#include <cstdio>

namespace {

// libpng's simplified-API header for a width x height picture of the given format.
png_image image_header(int width, int height, png_uint_32 format)
{
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(width);
    img.height = static_cast<png_uint_32>(height);
    img.format = format;
    return img;
}

// channels: 1 for grey, 2 for grey and alpha (PNG_FORMAT_GA).
bool write_png(const std::string& path, int width, int height, int channels, png_uint_32 format,
               const std::vector<std::uint8_t>& pixels)
{
    if (pixels.size() < static_cast<std::size_t>(width) * height * channels)
        return false;
    png_image img = image_header(width, height, format);
    if (!png_image_write_to_file(&img, path.c_str(), 0, pixels.data(), width * channels, nullptr)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", cmdline_program(), path.c_str(), img.message);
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

bool encode_grey_png(int width, int height, const std::vector<std::uint8_t>& pixels, std::vector<std::uint8_t>& png)
{
    if (pixels.size() < static_cast<std::size_t>(width) * height)
        return false;
    png_image img = image_header(width, height, PNG_FORMAT_GRAY);
    png_alloc_size_t size = 0;
    // The first call measures, the second writes.
    bool ok = png_image_write_get_memory_size(img, size, 0, pixels.data(), width, nullptr);
    if (ok) {
        png.resize(size);
        ok = png_image_write_to_memory(&img, png.data(), &size, 0, pixels.data(), width, nullptr);
        png.resize(size);
    }
    if (!ok)
        std::fprintf(stderr, "%s: cannot encode a PNG picture: %s\n", cmdline_program(), img.message);
    return ok;
}
