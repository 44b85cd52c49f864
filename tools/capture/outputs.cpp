// demo-capture's outputs: the range's frames as raw grey bytes, and where they and the
// sound go: two SHA-256 digests, a WAV file, a PNG still, or ffmpeg's video file; and
// the end of each. State: the output file, the digests, the frame and sound buffers and
// whether a write failed. Main thread.
#include "tools/capture/capture.h"

#include "core/canvas.h"
#include "tools/image/png.h"
#include "tools/wav.h"

#include <openssl/evp.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct outputs_state {
    // A temporary file beside the output until complete, or the device or FIFO itself,
    // or standard output.
    output out;
    EVP_MD_CTX* frames_digest = nullptr;
    EVP_MD_CTX* audio_digest = nullptr;
    std::vector<std::uint8_t> frame;    // the raw frame: one byte a pixel, black around the picture
    std::vector<int> source_x;          // the show's column for each column of the picture
    std::vector<int> source_y;          // and its line for each line
    std::vector<std::uint8_t> sound;    // samples as 16-bit little-endian bytes
    bool broken = false;                // an output could not be written
};
outputs_state os;

// The show's pixel whose centre is nearest to the centre of each of n pixels across: the
// picture scaled with sharp pixels, each the same size within one pixel. A whole scale N
// repeats each pixel N times.
std::vector<int> nearest(int n, int source_n)
{
    std::vector<int> at(static_cast<std::size_t>(n));
    for (int i = 0; i < n; i++)
        at[static_cast<std::size_t>(i)] = static_cast<int>((2 * std::int64_t{i} + 1) * source_n / (2 * std::int64_t{n}));
    return at;
}

// Raw frames: the grey of each surface pixel (all its colour bytes are equal), one byte
// a pixel, scaled into the frame's picture.
void grey_frame(const std::uint32_t* px)
{
    const frame_geometry& g = options().frame;
    const auto w = static_cast<std::size_t>(g.width);
    if (os.frame.empty()) {
        os.frame.assign(w * static_cast<std::size_t>(g.height), 0);
        os.source_x = nearest(g.picture_w, SCREEN_W);
        os.source_y = nearest(g.picture_h, SCREEN_H);
    }
    const std::size_t picture_w = os.source_x.size();
    for (int y = 0; y < g.picture_h; y++) {
        std::uint8_t* row = os.frame.data() + static_cast<std::size_t>(g.y + y) * w + g.x;
        const int sy = os.source_y[static_cast<std::size_t>(y)];
        if (y > 0 && sy == os.source_y[static_cast<std::size_t>(y) - 1]) {
            std::memcpy(row, row - w, picture_w);
            continue;
        }
        const std::uint32_t* line = px + static_cast<std::ptrdiff_t>(sy) * SCREEN_W;
        for (std::size_t x = 0; x < picture_w; x++)
            row[x] = static_cast<std::uint8_t>(line[os.source_x[x]]);
    }
}

EVP_MD_CTX* digest_start()
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    return ctx;
}

std::string digest_hex(EVP_MD_CTX* ctx)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx, md, &n);
    EVP_MD_CTX_free(ctx);
    std::string hex;
    for (unsigned int i = 0; i < n; i++) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", md[i]);
        hex += b;
    }
    return hex;
}

// The WAV file: a 44-byte header, then the samples little-endian. A stream's header is
// written once, with the largest length.
void write_wav_header(std::uint32_t samples)
{
    std::uint8_t h[WAV_HEADER_BYTES];
    wav_header(h, samples, OFFLINE_RATE);
    if (os.out.size == 0)
        output_write(os.out, h, sizeof h);
    else
        output_write_at(os.out, 0, h, sizeof h);
}

bool emit_frame(const offline_frame& f)
{
    const capture_options& opt = options();
    switch (opt.what) {
    case mode::wav:
        return true;
    case mode::hash:
        grey_frame(f.pixels);
        EVP_DigestUpdate(os.frames_digest, os.frame.data(), os.frame.size());
        return true;
    case mode::still: {
        grey_frame(f.pixels);
        std::vector<std::uint8_t> png;
        return encode_grey_png(opt.frame.width, opt.frame.height, os.frame, png) &&
               output_write(os.out, png.data(), png.size());
    }
    case mode::video:
        if (!ffmpeg_running() && !ffmpeg_start(os.out))
            return false;
        grey_frame(f.pixels);
        return ffmpeg_feed_video(os.frame.data(), os.frame.size()) && !ffmpeg_audio_broken();
    }
    return false;
}

}  // namespace

bool outputs_open()
{
    const capture_options& opt = options();
    if (opt.what != mode::hash && !output_open(os.out, cmdline_program(), opt.out, opt.what != mode::video))
        return false;
    if (opt.what == mode::wav)
        write_wav_header(os.out.seekable ? 0 : WAV_STREAM_SAMPLES);
    if (opt.what == mode::hash) {
        os.frames_digest = digest_start();
        os.audio_digest = digest_start();
    }
    return true;
}

bool outputs_frame(const offline_frame& f)
{
    if (!emit_frame(f))
        os.broken = true;
    return !os.broken;
}

void outputs_audio(const std::int16_t* s, std::int64_t n)
{
    os.sound.resize(static_cast<std::size_t>(2 * n));
    for (std::int64_t i = 0; i < n; i++) {
        const auto v = static_cast<std::uint16_t>(s[i]);
        os.sound[2 * i] = static_cast<std::uint8_t>(v);
        os.sound[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    switch (options().what) {
    case mode::hash:
        EVP_DigestUpdate(os.audio_digest, os.sound.data(), os.sound.size());
        break;
    case mode::wav:
        if (!output_write(os.out, os.sound.data(), os.sound.size()))
            os.broken = true;
        break;
    case mode::video:
        if (!ffmpeg_feed_audio(os.sound.data(), os.sound.size()))
            os.broken = true;
        break;
    case mode::still:
        break;
    }
}

bool outputs_broken()
{
    return os.broken;
}

void outputs_abandon()
{
    ffmpeg_finish(os.out, true);
    output_discard(os.out);
}

int outputs_finish(bool ok, std::int64_t frames, std::int64_t samples)
{
    const capture_options& opt = options();
    switch (opt.what) {
    case mode::hash:
        if (ok) {
            std::printf("%s  frames %lld %dx%d grey8\n", digest_hex(os.frames_digest).c_str(),
                        static_cast<long long>(frames), opt.frame.width, opt.frame.height);
            std::printf("%s  audio %lld samples %dHz s16le mono\n", digest_hex(os.audio_digest).c_str(),
                        static_cast<long long>(samples), OFFLINE_RATE);
        }
        return ok ? 0 : 1;
    case mode::wav:
        if (ok && os.out.seekable)
            write_wav_header(static_cast<std::uint32_t>(samples));
        break;
    case mode::video:
        // Unless the capture itself gave up, ffmpeg finishes, and says why if it fails.
        ok = ffmpeg_finish(os.out, !ok) && ok;
        if (stop_requested) {
            output_discard(os.out);
            return interrupted();
        }
        os.broken = false;
        break;
    case mode::still:
        break;
    }
    if (ok && os.broken) {
        output_report(os.out, cmdline_program());
        ok = false;
    }
    if (!ok) {
        output_discard(os.out);
        return 1;
    }
    return output_commit(os.out, cmdline_program(), opt.what == mode::video) ? 0 : 1;
}
