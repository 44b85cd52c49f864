// genicons DIR SIZE...: the desktop icon at each SIZE, as DIR/SIZE/quendal.png (grey and
// alpha). The icon is the demo's final picture in a tile: the title's Q in DejaVu Serif
// over the demo's gear rising like a sun. Deterministic; no state; one thread.
#include "base/cmdline.h"
#include "base/stdfd.h"
#include "tools/gendata/shapes.h"
#include "tools/image/png.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Every icon is drawn SUPER times larger and then averaged down, so that details finer
// than an icon pixel (spokes, serifs) turn into greys instead of stair steps.
constexpr int SUPER = 4;

// A picture in float greys and coverage, one pair a pixel.
struct layer {
    int size;
    std::vector<double> grey, alpha;
};

// The icon drawn at n x n pixels. Lengths are given on a 256-unit design square; u is
// one unit in pixels.
layer draw(int n, int icon_size)
{
    double u = n / 256.0;
    std::size_t count = static_cast<std::size_t>(n) * n;
    layer l{n, std::vector<double>(count), std::vector<double>(count)};

    // Small icons show a larger Q and only the gear's teeth, which still read at 16 pixels
    // where its spokes would not.
    bool small = icon_size <= 32;
    // The title's Q, with the final picture's outline and drop shadow.
    double q_box = small ? 200 : 170, q_top = small ? 12 : 20;
    mask q = fit_text(font_path("DejaVuSerif-Bold.ttf"), "Q", static_cast<int>(q_box * u),
                      static_cast<int>(q_box * u));
    int qx = (n - q.width) / 2, qy = static_cast<int>(q_top * u);
    std::vector<double> ink = place(q, n, n, qx, qy);
    int spread = std::max(1, static_cast<int>(std::lround(4 * u)));
    std::vector<double> outline = blur(ink, n, n, spread);
    std::vector<double> shadow = blur(place(q, n, n, qx + spread * 2, qy + spread * 3), n, n, spread);

    // The tile is a rounded square inset by 8 units (the margin of the freedesktop icon
    // grid); small icons get a lighter edge so that the tile stays apart from a dark panel.
    constexpr double inset = 8, radius = 40;
    double edge = small ? 60 : 40;
    // The gear's centre below the tile; its teeth reach up to a third of its height.
    double sun_x = 128, sun_y = small ? 300 : 262, sun_tip = 118;
    double gear_scale = ratas_gear.tip / sun_tip;  // gear units per design unit
    // Rays of the final picture; below 48 pixels they would only be noise.
    double rays = smoothstep(32, 64, icon_size);

    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            std::size_t i = static_cast<std::size_t>(y) * n + x;
            double px = (x + 0.5) / u, py = (y + 0.5) / u;  // design units

            double cx = std::max(std::abs(px - 128) - (128 - inset - radius), 0.0);
            double cy = std::max(std::abs(py - 128) - (128 - inset - radius), 0.0);
            double tile = (std::hypot(cx, cy) - radius) * u;  // pixels, < 0 inside
            double a = coverage(tile);
            if (a <= 0)
                continue;

            double dx = px - sun_x, dy = py - sun_y;
            double glow = std::exp(-(std::pow((px - 128) / 150, 2) + std::pow((py - 100) / 120, 2)));
            double ray = std::cos(std::atan2(dx, -dy) * 18);
            double v = 34 * glow + 22 * glow * rays * smoothstep(-0.15, 0.15, ray);

            double gx = dx * gear_scale, gy = dy * gear_scale;
            double gd = gear_distance(ratas_gear, gx, gy);
            double gc = coverage(gd / gear_scale * u);
            if (gc > 0)
                v = v * (1 - gc) + gc * (gear_shade(ratas_gear, gx, gy, gd) * 1.5 - 20);

            v *= 1 - 0.8 * shadow[i];
            v *= 1 - std::min(1.0, outline[i] * 2.5);
            double face = 255 - 70 * clamp01((py - q_top) / q_box);
            v = v * (1 - ink[i]) + face * ink[i];

            double rim = coverage(tile + 1.5 * SUPER);  // 1.5 icon pixels from the edge
            v = v * rim + edge * (1 - rim);
            l.grey[i] = v;
            l.alpha[i] = a;
        }
    return l;
}

// The SUPER-sized picture averaged down to size x size grey and alpha bytes; greys are
// averaged by coverage so that the transparent outside does not darken the edge.
std::vector<std::uint8_t> reduce(const layer& big, int size)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 2);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            double grey = 0, alpha = 0;
            for (int j = 0; j < SUPER; j++)
                for (int i = 0; i < SUPER; i++) {
                    std::size_t k = static_cast<std::size_t>(y * SUPER + j) * big.size + x * SUPER + i;
                    grey += big.grey[k] * big.alpha[k];
                    alpha += big.alpha[k];
                }
            std::size_t o = (static_cast<std::size_t>(y) * size + x) * 2;
            out[o] = alpha > 0 ? byte_of(grey / alpha) : 0;
            out[o + 1] = byte_of(255 * alpha / (SUPER * SUPER));
        }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    stdfd_keep_taken();
    cmdline_set_program(argv[0]);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DIR SIZE...\n", cmdline_program());
        return 2;
    }
    std::filesystem::path dir = argv[1];
    for (int a = 2; a < argc; a++) {
        int size = std::atoi(argv[a]);
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "%s: size %s is not 16 ... 1024\n", cmdline_program(), argv[a]);
            return 2;
        }
        std::filesystem::path sub = dir / std::to_string(size);
        std::error_code ec;
        std::filesystem::create_directories(sub, ec);
        if (ec) {
            std::fprintf(stderr, "%s: cannot create %s: %s\n", cmdline_program(), sub.c_str(), ec.message().c_str());
            return 1;
        }
        if (!write_grey_alpha_png((sub / "quendal.png").string(), size, size, reduce(draw(size * SUPER, size), size)))
            return 1;
    }
    return 0;
}
