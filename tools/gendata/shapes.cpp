// Drawing helpers shared by the generator's pictures and the desktop icons (see shapes.h).
// Pure functions; no state; run by the generator's only thread.
#include "tools/gendata/shapes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;

// Isosceles trapezoid along y: half widths r1 at y = -he and r2 at y = +he.
double trapezoid_distance(double px, double py, double r1, double r2, double he)
{
    px = std::abs(px);
    double cax = std::max(0.0, px - (py < 0 ? r1 : r2)), cay = std::abs(py) - he;
    double k1x = r2, k1y = he, k2x = r2 - r1, k2y = 2 * he;
    double t = clamp01(((k1x - px) * k2x + (k1y - py) * k2y) / (k2x * k2x + k2y * k2y));
    double cbx = px - k1x + k2x * t, cby = py - k1y + k2y * t;
    double s = (cbx < 0 && cay < 0) ? -1.0 : 1.0;
    return s * std::sqrt(std::min(cax * cax + cay * cay, cbx * cbx + cby * cby));
}

// Union with a fillet of radius k where the shapes meet.
double smooth_union(double a, double b, double k)
{
    double h = clamp01(0.5 + 0.5 * (b - a) / k);
    return b + (a - b) * h - k * h * (1 - h);
}

// Intersection whose convex corners are rounded with radius r.
double round_intersection(double a, double b, double r)
{
    double ax = std::max(a + r, 0.0), bx = std::max(b + r, 0.0);
    return std::sqrt(ax * ax + bx * bx) + std::min(std::max(a + r, b + r), 0.0) - r;
}

}  // namespace

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double smoothstep(double a, double b, double x)
{
    double t = clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}

double coverage(double d) { return clamp01(0.5 - d); }

double gear_distance(const gear& g, double x, double y)
{
    double r = std::hypot(x, y), th = std::atan2(y, x);
    double pitch = 2 * pi / g.teeth;
    double a = th - pitch * std::round(th / pitch);
    double base = g.root - 6;
    double he = (g.tip - base) / 2;
    double tooth = trapezoid_distance(r * std::sin(a), r * std::cos(a) - (base + he),
                                      g.tooth_base - 2, g.tooth_top - 2, he - 2) - 2;
    double solid = smooth_union(r - g.root, tooth, 3);

    double sp = 2 * pi / g.spokes;
    double b = th - sp * std::round(th / sp);
    double half = g.spoke + (g.rim - r) * 0.07;  // spokes widen toward the hub
    double spoke = r * std::cos(b) > 0 ? std::abs(r * std::sin(b)) - half : r;
    double window = std::max(g.hub - r, r - g.rim);
    double cutout = round_intersection(window, -spoke, 6);
    return std::max({solid, -cutout, g.hole - r});
}

// The gear's greys all lie in 64 ... 127: bit 6 set and bit 7 clear, so the OR of two
// overlapping gears stays in the same range, and the fire filter's glow (about twice the
// drawn value) reaches white without flattening the shading. The distance from the edge
// gives a bright bevel all round; the hub is a raised boss with a groove; the lighting is
// the same at every angle, so the gear looks the same while it turns.
double gear_shade(const gear& g, double x, double y, double d)
{
    double r = std::hypot(x, y);
    double boss = g.hub - 8;
    double v = 94 + 33 * (1 - smoothstep(0, 8, -d));
    if (r < boss)
        v = std::max(v, 112 - 14 * r / boss);
    v -= 30 * (1 - smoothstep(0, 5, std::abs(r - boss)));
    return std::clamp(v, 64.0, 127.0);
}

std::uint8_t byte_of(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

std::vector<double> blur(const std::vector<double>& src, int w, int h, int radius)
{
    std::vector<double> a = src, b(src.size());
    for (int pass = 0; pass < 3; pass++) {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                double s = 0;
                for (int k = -radius; k <= radius; k++)
                    s += a[static_cast<std::size_t>(y) * w + std::clamp(x + k, 0, w - 1)];
                b[static_cast<std::size_t>(y) * w + x] = s / (2 * radius + 1);
            }
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                double s = 0;
                for (int k = -radius; k <= radius; k++)
                    s += b[static_cast<std::size_t>(std::clamp(y + k, 0, h - 1)) * w + x];
                a[static_cast<std::size_t>(y) * w + x] = s / (2 * radius + 1);
            }
    }
    return a;
}

std::vector<double> place(const mask& m, int w, int h, int x, int y)
{
    std::vector<double> layer(static_cast<std::size_t>(w) * h, 0.0);
    for (int j = 0; j < m.height; j++)
        for (int i = 0; i < m.width; i++) {
            int px = x + i, py = y + j;
            if (px >= 0 && px < w && py >= 0 && py < h)
                layer[static_cast<std::size_t>(py) * w + px] = m.pixels[static_cast<std::size_t>(j) * m.width + i] / 255.0;
        }
    return layer;
}

mask fit_text(const std::string& font_file, const char* text, int max_w, int max_h,
              double embolden)
{
    int size = 64;
    mask m = render_text(font_file, size, text, embolden * size / 64);
    for (int tries = 0; tries < 8 && (m.width > max_w || m.height > max_h || (m.width < max_w - 2 && m.height < max_h - 2)); tries++) {
        double k = std::min(static_cast<double>(max_w) / m.width, static_cast<double>(max_h) / m.height);
        int next = std::max(4, static_cast<int>(size * k));
        if (next == size)
            next = m.width > max_w || m.height > max_h ? size - 1 : size + 1;
        size = next;
        m = render_text(font_file, size, text, embolden * size / 64);
    }
    return m;
}
