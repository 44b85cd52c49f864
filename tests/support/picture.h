// The digest the tests take of a presented picture: FNV-1a over the grey of each pixel of
// the 640 x 480 surface (the palette's greys have equal red, green and blue, so the low
// byte is the grey).
#pragma once
#include <cstdint>

#include "core/canvas.h"

inline std::uint64_t picture_digest(const std::uint32_t* pixels)
{
    std::uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < SCREEN_W * SCREEN_H; i++)
        h = (h ^ static_cast<std::uint8_t>(pixels[i])) * 1099511628211ull;
    return h;
}
