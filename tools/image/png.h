// Writes 8-bit grey PNG pictures: review sheets, stills and icons (not part of the data files).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes a width x height grey picture, one byte a pixel, row after row; false on error.
bool write_grey_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels);
// The same with an alpha channel: two bytes a pixel, grey then alpha (straight, not
// premultiplied).
bool write_grey_alpha_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels);
// The same picture as PNG bytes in memory, for a writer that puts them out itself; false
// on error (says why on standard error).
bool encode_grey_png(int width, int height, const std::vector<std::uint8_t>& pixels, std::vector<std::uint8_t>& png);
