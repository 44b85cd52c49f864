// The demo's three still pictures: the gear texture, the tile strip shown under the steep
// ramp and the final picture with its title set in DejaVu Serif. Shapes are signed distance
// fields coloured with analytic antialiasing; no state is kept between calls.
#include "tools/gendata/gendata.h"
#include "tools/gendata/shapes.h"

#include <algorithm>
#include <cmath>

namespace {

// Steep-ramp tiles: 0 and 255 read black and white; the fifteen greys 121 ... 135 give
// the edges their antialiasing.
std::uint8_t steep_index(double white)
{
    if (white < 1.0 / 32)
        return 0;
    if (white > 31.0 / 32)
        return 255;
    return static_cast<std::uint8_t>(121 + std::min(14, static_cast<int>(white * 15)));
}

// One tile of the strip: a glyph set in a font, or the demo's gear when text is null.
struct tile_design {
    const char* text;
    const char* font;
    bool inverted;   // black ink on a white panel
    double embolden; // extra stroke width, in pixels of a 64-pixel em
};

constexpr tile_design tiles[7] = {
    {nullptr, nullptr, false, 0},
    {"Q", "DejaVuSerif-Bold.ttf", true, 0},
    {"\u262F", "DejaVuSans-Bold.ttf", false, 0},  // yin and yang
    {"\u2605", "DejaVuSans-Bold.ttf", true, 0},   // star
    {"\u266B", "DejaVuSans-Bold.ttf", false, 3},  // two notes, thickened to read over the plasma
    {"\u2620", "DejaVuSans-Bold.ttf", true, 0},   // skull and bones
    {"&", "DejaVuSerif-Bold.ttf", false, 0},
};

}  // namespace

bytes gen_ratas()
{
    bytes t(65536, 0);
    for (int v = 0; v < 256; v++)
        for (int u = 0; u < 256; u++) {
            double x = u + 0.5 - 128, y = v + 0.5 - 128;
            double d = gear_distance(ratas_gear, x, y);
            double c = coverage(d);
            if (c > 0)
                t[u + 256 * v] = byte_of(c * gear_shade(ratas_gear, x, y, d));
        }
    return t;
}

bytes gen_kooste()
{
    constexpr int w = 448, tile_w = 64, tile_h = 47;
    bytes k(static_cast<std::size_t>(w) * tile_h, 0);
    for (int t = 0; t < 7; t++) {
        const tile_design& d = tiles[t];
        mask m;
        if (d.text)
            m = fit_text(font_path(d.font), d.text, 54, 37, d.embolden);
        for (int y = 0; y < tile_h; y++)
            for (int x = 0; x < tile_w; x++) {
                double ink;
                if (d.text) {
                    int mx = x - (tile_w - m.width) / 2, my = y - (tile_h - m.height) / 2;
                    bool in = mx >= 0 && mx < m.width && my >= 0 && my < m.height;
                    ink = in ? m.pixels[static_cast<std::size_t>(my) * m.width + mx] / 255.0 : 0.0;
                } else {
                    double s = ratas_gear.tip / 20.5;  // the demo's gear, 41 pixels across
                    ink = coverage(gear_distance(ratas_gear, (x + 0.5 - 32) * s, (y + 0.5 - 23.5) * s) / s);
                }
                // rails along the top and bottom rows join neighbouring tiles into one band
                double rail = (y == 1 || y == tile_h - 2) ? 1.0 : 0.0;
                double white = std::max(ink, rail);
                if (d.inverted)
                    white = (y <= 2 || y >= tile_h - 3) ? rail : 1 - ink;
                k[static_cast<std::size_t>(y) * w + tile_w * t + x] = steep_index(white);
            }
    }
    return k;
}

bytes gen_quendal()
{
    constexpr int w = 320, h = 192;
    // The title and the credit, centred; the title's tail of the Q hangs below the baseline.
    mask title = fit_text(font_path("DejaVuSerif-Bold.ttf"), "Quendal", 250, 70);
    mask credit = render_text(font_path("DejaVuSerif-Italic.ttf"), 15, "by Tovu & Kestrow");
    int title_x = (w - title.width) / 2, title_y = 22;
    int credit_x = (w - credit.width) / 2, credit_y = title_y + title.height + 14;
    std::vector<double> ink = place(title, w, h, title_x, title_y);
    std::vector<double> words = place(credit, w, h, credit_x, credit_y);
    std::vector<double> shadow = blur(place(title, w, h, title_x + 3, title_y + 4), w, h, 2);
    std::vector<double> halo = blur(words, w, h, 2);
    std::vector<double> outline = blur(ink, w, h, 1);

    // A cog rising at the bottom edge like a sun; rays fan out from its axle.
    constexpr double sun_x = 160, sun_y = 246, sun_scale = ratas_gear.tip / 106;
    double rule_y = credit_y + credit.height / 2.0 + 0.5;
    bytes q(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            std::size_t i = static_cast<std::size_t>(y) * w + x;
            double px = x + 0.5, py = y + 0.5;
            double dx = px - sun_x, dy = py - sun_y;
            double glow = std::exp(-(std::pow((px - 160) / 150, 2) + std::pow((py - 80) / 95, 2)));
            double ray = std::cos(std::atan2(dx, -dy) * 18);
            double v = 30 * glow + 20 * glow * smoothstep(-0.15, 0.15, ray);

            double gx = dx * sun_scale, gy = dy * sun_scale;
            double gd = gear_distance(ratas_gear, gx, gy) / sun_scale;
            double gc = coverage(gd);
            if (gc > 0)
                v = v * (1 - gc) + gc * (gear_shade(ratas_gear, gx, gy, gd * sun_scale) * 1.25 - 20);

            // the credit sits between two rules that end in small diamonds
            double gap = credit.width / 2.0 + 10;
            double side = std::abs(px - 160);
            if (side > gap && side < gap + 58) {
                double line = coverage(std::abs(py - rule_y) - 0.5);
                double fade = smoothstep(gap + 58, gap + 30, side);
                v = std::max(v, 170 * line * fade);
            }
            double tip = std::abs(side - gap + 3) + std::abs(py - rule_y) - 3;
            v = std::max(v, 210 * coverage(tip));

            v *= 1 - 0.85 * std::min(1.0, halo[i] * 2);
            v += 215 * words[i];
            v *= 1 - 0.8 * shadow[i];
            v *= 1 - std::min(1.0, outline[i] * 2.5);
            double face = 255 - 70 * clamp01((py - title_y) / title.height);
            v = v * (1 - ink[i]) + face * ink[i];
            q[i] = byte_of(v);
        }
    return q;
}
