// datasheet DATA_DIR OUT_DIR: contact sheets for reviewing the generated data files.
// For every animation a grid of all its frames at half size (name.png) and four frames
// at full size (name_keys.png); every picture as a grey PNG.
#include "base/cmdline.h"
#include "base/stdfd.h"
#include "core/loader.h"
#include "effects/video.h"
#include "tools/image/png.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// Bytes that one animation frame takes in the data file; pixel() finds frame f at f * frame_bytes,
// so frames lie back to back.
constexpr int frame_bytes = VIDEO_FRAME_BYTES;
// Rows of each frame that are shown. The half-size grid reads 2 * 96 = 192 rows and the key sheet
// reads 192, so every frame must hold at least 192 rows of 40 bytes.
constexpr int shown_rows = 192;
constexpr int gap = 4;            // pixels between frames on a sheet
constexpr std::uint8_t gap_grey = 96;

// Keeps the name up to its first '.', or the whole name when there is none: "dd.raw" gives "dd".
std::string stem(const data_file& d)
{
    std::string name = d.name;
    return name.substr(0, name.find('.'));
}

// Reads the whole file into out. It fails when reading stops for a reason other than end of file,
// or when fewer than need bytes arrive; either way one line names the file.
bool read_file(const std::filesystem::path& path, std::size_t need, bytes& out)
{
    std::ifstream f(path, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    // A complete read ends with eofbit set and good() false, so only a failure without eof is an
    // error; a file that cannot be opened lands here too.
    if (!f.good() && !f.eof()) {
        std::fprintf(stderr, "%s: cannot read %s\n", cmdline_program(), path.c_str());
        return false;
    }
    if (out.size() < need) {
        std::fprintf(stderr, "%s: %s holds %zu bytes, needs %zu\n", cmdline_program(), path.c_str(), out.size(), need);
        return false;
    }
    return true;
}

// Frames are one bit a pixel, 40 bytes a row, with the leftmost pixel in the lowest bit: x = 13
// reads bit 5 of byte 1 in its row.
bool pixel(const bytes& v, int frame, int x, int y)
{
    return (v[static_cast<std::size_t>(frame) * frame_bytes + 40 * y + x / 8] >> (x % 8)) & 1;
}

// Copies a w x h grey block into a sheet of width sw at (x0, y0).
void blit(bytes& sheet, int sw, int x0, int y0, const bytes& block, int w, int h)
{
    // No clipping: the caller keeps the block inside the sheet.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            sheet[static_cast<std::size_t>(y0 + y) * sw + x0 + x] = block[static_cast<std::size_t>(y) * w + x];
}

bool video_sheets(const std::filesystem::path& in, const std::filesystem::path& out, const data_file& vd)
{
    bytes v;
    if (!read_file(in / vd.name, vd.size, v))
        return false;
    // All frames, each 2 x 2 pixels averaged into one grey.
    const int cols = 8, rows = (vd.frames + cols - 1) / cols, fw = 160, fh = 96;
    // With 20 frames, rows = 3, sw = 8 * 164 + 4 = 1316 and sh = 3 * 100 + 4 = 304; the gap grey
    // fills everything no frame covers.
    const int sw = cols * (fw + gap) + gap, sh = rows * (fh + gap) + gap;
    bytes sheet(static_cast<std::size_t>(sw) * sh, gap_grey), small(fw * fh);
    for (int f = 0; f < vd.frames; f++) {
        for (int y = 0; y < fh; y++)
            for (int x = 0; x < fw; x++) {
                // n counts the set pixels of the 2 x 2 block, 0 to 4, and n * 255 / 4 maps that to
                // 0, 63, 127, 191 or 255.
                int n = pixel(v, f, 2 * x, 2 * y) + pixel(v, f, 2 * x + 1, 2 * y) + pixel(v, f, 2 * x, 2 * y + 1) +
                        pixel(v, f, 2 * x + 1, 2 * y + 1);
                small[y * fw + x] = static_cast<std::uint8_t>(n * 255 / 4);
            }
        // Frame 10 lands in column 2, row 1, at x = 4 + 2 * 164 = 332 and y = 4 + 100 = 104.
        blit(sheet, sw, gap + (f % cols) * (fw + gap), gap + (f / cols) * (fh + gap), small, fw, fh);
    }
    // The result is kept, so the key sheet is still written when this write fails.
    bool ok = write_grey_png((out / (stem(vd) + ".png")).string(), sw, sh, sheet);
    // Four frames a third apart at full size, two by two, to judge the dithering.
    const int keys[4] = {0, vd.frames / 3, 2 * vd.frames / 3, vd.frames - 1};
    // 652 x 396: two 320-wide frames and two 192-row frames with gaps around them. With 30 frames
    // the keys are 0, 10, 20 and 29.
    const int kw = 2 * (320 + gap) + gap, kh = 2 * (shown_rows + gap) + gap;
    bytes ks(static_cast<std::size_t>(kw) * kh, gap_grey), full(320 * shown_rows);
    for (int k = 0; k < 4; k++) {
        for (int y = 0; y < shown_rows; y++)
            for (int x = 0; x < 320; x++)
                full[y * 320 + x] = pixel(v, keys[k], x, y) ? 255 : 0;
        blit(ks, kw, gap + (k % 2) * (320 + gap), gap + (k / 2) * (shown_rows + gap), full, 320, shown_rows);
    }
    // The write comes first in the expression, so it always happens; the result is false if either
    // sheet failed.
    return write_grey_png((out / (stem(vd) + "_keys.png")).string(), kw, kh, ks) && ok;
}

// An 8-bit picture as it is stored, and optionally again under the steep ramp
// (indices to 120 black, 121..135 greys in steps of 16, 136 and up white).
bool picture_sheet(const std::filesystem::path& in, const std::filesystem::path& out, const char* name, int w,
                   int h, int stride, bool steep_too)
{
    bytes p;
    // The file must hold full strides for all h rows, although only w bytes of each row are shown.
    if (!read_file(in / (std::string(name) + ".raw"), static_cast<std::size_t>(stride) * h, p))
        return false;
    // The steep copy goes below the stored one: for kooste, sh = 2 * 47 + 12 = 106 and sw = 456.
    const int sh = steep_too ? 2 * h + 3 * gap : h + 2 * gap, sw = w + 2 * gap;
    bytes sheet(static_cast<std::size_t>(sw) * sh, gap_grey), block(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            block[y * w + x] = p[static_cast<std::size_t>(y) * stride + x];
    blit(sheet, sw, gap, gap, block, w, h);
    if (steep_too) {
        for (std::uint8_t& b : block)
            b = b <= 120 ? 0 : (b >= 136 ? 255 : static_cast<std::uint8_t>(16 * (b - 120)));
        blit(sheet, sw, gap, 2 * gap + h, block, w, h);
    }
    return write_grey_png((out / (std::string(name) + ".png")).string(), sw, sh, sheet);
}

const program_text text = {
    "usage: NAME DATA_DIR OUT_DIR\n",
    "Contact sheets (PNG) of the demo's data files in DATA_DIR, for review, written into\n"
    "OUT_DIR: every animation's frames at half size (dd.png for dd.raw) and four of them at\n"
    "full size (dd_keys.png), and every picture.\n"
    "\n"
    "  -h, --help  this text\n"
    "  --version   the version\n"
    "\n"
    "Exit status: 0 when every sheet is written; 1 when a data file cannot be read or a\n"
    "sheet cannot be written; 2 for a wrong command line.\n",
    nullptr,
};

}  // namespace

int main(int argc, char** argv)
{
    stdfd_keep_taken();
    cmdline_set_program(argv[0]);
    const std::vector<std::string> args = cmdline_simple(argc, argv, text);
    // Exactly two folder names are wanted; the message says which way the count is off.
    if (args.size() != 2)
        cmdline_wrong(text, argv[0], args.size() < 2 ? "too few folders named" : "too many folders named");
    std::filesystem::path in = args[0], out = args[1];
    std::error_code ec;
    // With an error_code, an existing folder is not an error, and a failure is reported rather
    // than thrown.
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "%s: cannot create %s: %s\n", cmdline_program(), out.c_str(), ec.message().c_str());
        return 1;
    }
    bool ok = true;
    // Only entries with frames are animations; each is tried even after an earlier one fails.
    for (const data_file& d : data_files)
        if (d.frames > 0)
            ok = video_sheets(in, out, d) && ok;
    // Stride equals width for all three pictures; only kooste also gets its steep-ramp copy.
    ok = picture_sheet(in, out, "ratas", 256, 256, 256, false) && ok;
    ok = picture_sheet(in, out, "kooste", 448, 47, 448, true) && ok;
    ok = picture_sheet(in, out, "quendal", 320, 192, 320, false) && ok;
    return ok ? 0 : 1;
}
