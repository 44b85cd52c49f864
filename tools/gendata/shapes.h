// Drawing helpers shared by the generator's pictures and the desktop icons: shapes as
// signed distance fields with analytic antialiasing, the demo's gear, float layers and
// fitted text. Pure functions; no state.
#pragma once
#include "tools/image/font.h"

#include <cstdint>
#include <string>
#include <vector>

double clamp01(double v);
double smoothstep(double a, double b, double x);
// Fraction of a pixel covered by the inside of a distance field (d in pixels, < 0 inside).
double coverage(double d);

// A spur gear with a rim, spokes and a hub, centred on the origin; lengths in pixels.
struct gear {
    int teeth;
    double tip, root;          // radii of the tooth tips and the tooth roots
    double tooth_base, tooth_top; // half widths of a tooth at its root and at its tip
    double rim;                // inner radius of the rim
    double hub;                // outer radius of the hub
    int spokes;
    double spoke;              // half width of a spoke
    double hole;               // radius of the axle hole
};

// The demo's gear: 14 teeth that stay about 5 canvas pixels wide when the picture is
// shrunk fourfold, five spokes and a hub with an axle hole.
inline constexpr gear ratas_gear{14, 123, 101, 17.5, 10.5, 84, 38, 5, 8, 11};

// Signed distance to the gear's solid (negative inside).
double gear_distance(const gear& g, double x, double y);
// The grey of the gear's surface at (x, y), d being gear_distance there: 64 ... 127.
double gear_shade(const gear& g, double x, double y, double d);

std::uint8_t byte_of(double v);

// Box blur of a float picture, three passes approximating a Gaussian.
std::vector<double> blur(const std::vector<double>& src, int w, int h, int radius);
// A text mask placed in a w x h float layer (coverage 0 ... 1) with its top-left at (x, y).
std::vector<double> place(const mask& m, int w, int h, int x, int y);
// Sets one line of text at the largest size that fits a max_w x max_h box.
mask fit_text(const std::string& font_file, const char* text, int max_w, int max_h,
              double embolden = 0);
