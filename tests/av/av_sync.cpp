// How far the picture of a live demo is ahead of its sound, as a listener hears it: the
// sound recorded from a sound server's sink, with the time each piece arrived, is found in
// the show's own soundtrack; each picture the demo presented (the preloaded flip spy's
// log) is found among the show's frames, whose soundtrack samples are known; the picture's
// lead is when its first sample was heard less when it was presented. For the system test
// and bench/av_sync.sh; built only with the tests. Main thread.
//
//   av_sync record RAW TIMES        copies standard input (s16le mono) to RAW and writes
//                                   "NANOSECONDS BYTES" to TIMES as each piece arrives
//   av_sync measure SPY RAW TIMES [SECONDS]
//                                   the show offline (its first SECONDS), then the figures
#include "core/canvas.h"
#include "core/offline.h"
#include "core/reset.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t RATE = OFFLINE_RATE;
constexpr int WINDOW = 441;              // samples of the recording found at once: 10 ms
constexpr int QUIET = 64;                // a window no louder than this is passed over
constexpr int TOLERANCE = 2;             // a sound server may round a sample
constexpr std::int64_t SEARCH_BACK = 10 * RATE;   // silence a stall may have put in

std::int64_t now_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int record(const char* raw_path, const char* times_path)
{
    const int raw = open(raw_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::FILE* times = std::fopen(times_path, "w");
    if (raw < 0 || !times) {
        std::perror("av_sync record");
        return 1;
    }
    static char buf[1 << 16];
    std::int64_t total = 0;
    for (;;) {
        const ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0)
            break;
        const std::int64_t t = now_ns();
        if (write(raw, buf, static_cast<std::size_t>(n)) != n) {
            std::perror("av_sync record");
            return 1;
        }
        total += n;
        std::fprintf(times, "%" PRId64 " %" PRId64 "\n", t, total);
        std::fflush(times);
    }
    close(raw);
    std::fclose(times);
    return 0;
}

// The show offline: each drawn frame's digest with its first soundtrack sample, and the
// soundtrack.
struct show_record {
    std::map<std::uint64_t, std::int64_t> frames;   // digest -> sample; -1 when not unique
    std::vector<std::int16_t> track;
    std::uint32_t until_ms;
};
show_record show;

std::uint64_t grey_digest(const std::uint32_t* pixels)
{
    std::uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < SCREEN_W * SCREEN_H; i++) {
        h ^= pixels[i] & 0xff;
        h *= 1099511628211ull;
    }
    return h;
}

bool on_frame(const offline_frame& f)
{
    if (f.drawn) {
        const std::uint64_t d = grey_digest(f.pixels);
        auto [it, fresh] = show.frames.emplace(d, f.sample_begin);
        if (!fresh)
            it->second = -1;
    }
    return show.until_ms == 0 || f.ms < show.until_ms;
}

void on_audio(const std::int16_t* samples, std::int32_t n, std::int64_t)
{
    show.track.insert(show.track.end(), samples, samples + n);
}

bool same(const std::int16_t* a, const std::int16_t* b)
{
    for (int i = 0; i < WINDOW; i++)
        if (std::abs(a[i] - b[i]) > TOLERANCE)
            return false;
    return true;
}

bool window_at(const std::int16_t* w, std::int64_t s)
{
    const auto& t = show.track;
    return s >= 0 && s + WINDOW <= static_cast<std::int64_t>(t.size()) &&
           std::abs(t[static_cast<std::size_t>(s)] - w[0]) <= TOLERANCE && same(w, t.data() + s);
}

// The soundtrack's sample where rec's window lies, nearest to near first, from back
// before it to ahead after it; -1 if nowhere. Nearest first: tracker music repeats whole
// passages sample for sample, a pattern or more apart, while a stall puts in far less.
std::int64_t find_window(const std::int16_t* w, std::int64_t near, std::int64_t back, std::int64_t ahead)
{
    for (std::int64_t d = 0; d <= std::max(back, ahead); d++) {
        if (d <= back && window_at(w, near - d))
            return near - d;
        if (d > 0 && d <= ahead && window_at(w, near + d))
            return near + d;
    }
    return -1;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const double at = p * static_cast<double>(v.size() - 1);
    const auto i = static_cast<std::size_t>(at);
    const double f = at - static_cast<double>(i);
    return i + 1 < v.size() ? v[i] * (1 - f) + v[i + 1] * f : v[i];
}

int measure(const char* spy_path, const char* raw_path, const char* times_path, double seconds)
{
    show.until_ms = static_cast<std::uint32_t>(seconds * 1000);
    demo_reset();
    if (offline_run({.frame = on_frame, .audio = on_audio, .scene = nullptr}, "av_sync") != 0)
        return 1;

    std::ifstream raw_file(raw_path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(raw_file)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> rec(bytes.size() / 2);
    for (std::size_t i = 0; i < rec.size(); i++)
        rec[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                           static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);

    // When the recording's samples were heard: the sink plays at its own clock's rate,
    // which need not be the host's (a sink some hundred ppm fast is common), so the rate
    // is fitted to the pieces' arrival times; a piece arrives once its last sample has
    // been played, or later when the recorder waited for the processor, so the line lies
    // along the earliest arrivals.
    std::ifstream times(times_path);
    std::vector<std::pair<double, double>> arrivals;   // recording sample, host ns
    std::int64_t t = 0;
    std::int64_t total = 0;
    while (times >> t >> total)
        arrivals.emplace_back(static_cast<double>(total / 2), static_cast<double>(t));
    if (rec.empty() || arrivals.size() < 2) {
        std::fprintf(stderr, "av_sync: nothing was recorded\n");
        return 1;
    }
    // The line through the earliest arrival of each of some stretches of the recording
    // (a second or more each): a busy machine only delays arrivals.
    std::vector<std::pair<double, double>> earliest;
    const std::size_t stretch = std::max<std::size_t>(arrivals.size() / 16, 50);
    for (std::size_t i = 0; i < arrivals.size(); i += stretch) {
        const auto end = arrivals.begin() + static_cast<std::ptrdiff_t>(std::min(i + stretch, arrivals.size()));
        earliest.push_back(*std::min_element(arrivals.begin() + static_cast<std::ptrdiff_t>(i), end,
                                             [](const auto& a, const auto& b) {
                                                 return a.second - a.first * 1e9 / RATE <
                                                        b.second - b.first * 1e9 / RATE;
                                             }));
    }
    double mx = 0, my = 0;
    for (const auto& [x, y] : earliest) {
        mx += x;
        my += y;
    }
    mx /= static_cast<double>(earliest.size());
    my /= static_cast<double>(earliest.size());
    double sxy = 0, sxx = 0;
    for (const auto& [x, y] : earliest) {
        sxy += (x - mx) * (y - my);
        sxx += (x - mx) * (x - mx);
    }
    const double ns_per_sample = earliest.size() > 2 && sxx > 0 ? sxy / sxx : 1e9 / RATE;
    double t0 = 1e300;
    for (const auto& [x, y] : arrivals)
        t0 = std::min(t0, y - x * ns_per_sample);
    std::printf("sink rate %.1f Hz by the host's clock (%+.0f ppm)\n", 1e9 / ns_per_sample,
                (1e9 / ns_per_sample / RATE - 1) * 1e6);

    // The recording's windows in the soundtrack: for each, the soundtrack's sample.
    std::vector<std::pair<std::int64_t, std::int64_t>> found;   // soundtrack sample, recording sample
    std::int64_t gap = -1;   // recording less soundtrack, once known
    for (std::int64_t j = 0; j + WINDOW <= static_cast<std::int64_t>(rec.size()); j += WINDOW) {
        const std::int16_t* w = rec.data() + j;
        if (std::none_of(w, w + WINDOW, [](std::int16_t x) { return std::abs(x) > QUIET; }))
            continue;
        // The first from the soundtrack's start; then near where the last one lay.
        const std::int64_t s = gap >= 0 ? find_window(w, j - gap, SEARCH_BACK, RATE)
                                        : find_window(w, 0, 0, static_cast<std::int64_t>(show.track.size()));
        if (s < 0)
            continue;
        gap = j - s;
        found.emplace_back(s, j);
    }

    // Each picture presented, by its first sample's time heard.
    std::ifstream spy(spy_path);
    std::int64_t shown = 0;
    std::string digest_hex;
    std::vector<double> leads;
    std::vector<std::int64_t> leads_shown;   // each lead's picture, host ns
    int pictures = 0;
    int of_show = 0;   // pictures that are frames of the show, unique or not
    int misplaced = 0;
    std::int64_t first_shown = -1;
    while (spy >> shown >> digest_hex) {
        pictures++;
        if (first_shown < 0)
            first_shown = shown;
        const auto it = show.frames.find(std::strtoull(digest_hex.c_str(), nullptr, 16));
        if (it == show.frames.end())
            continue;
        of_show++;
        if (it->second < 0)
            continue;
        const std::int64_t s = it->second;
        auto w = std::upper_bound(found.begin(), found.end(), std::make_pair(s, INT64_MAX));
        if (w == found.begin() || w == found.end())
            continue;
        const auto& before = *(w - 1);
        const auto& after = *w;
        // Between two windows found with the same lag: no silence came in between.
        if (before.second - before.first != after.second - after.first)
            continue;
        if (after.first - before.first > RATE / 2)
            continue;
        const double heard = t0 + static_cast<double>(before.second + (s - before.first)) * ns_per_sample;
        const double lead_ms = (heard - static_cast<double>(shown)) / 1e6;
        // A second or more apart: the recording was placed at another repetition of the
        // music (its sound cut by a stall), not a picture that far from its sound.
        if (std::abs(lead_ms) >= 1000) {
            misplaced++;
            continue;
        }
        leads.push_back(lead_ms);
        leads_shown.push_back(shown);
        // Each picture's figure, for a closer look: AV_SYNC_DETAIL=1.
        if (std::getenv("AV_SYNC_DETAIL"))
            std::fprintf(stderr, "picture %" PRId64 " sample %" PRId64 " lead %+.1f ms\n", shown, s, leads.back());
    }
    // The share of the pictures presented that are frames of the show: a picture that is
    // none is the show gone its own way (an effect fed on a picture the show never drew).
    std::printf("frames of the show %d of %d pictures (%.1f %%)\n", of_show, pictures,
                pictures > 0 ? 100.0 * of_show / pictures : 0.0);
    if (leads.size() < 10) {
        std::fprintf(stderr, "av_sync: %zu of %d pictures found with their sound (%zu of the recording's %zu windows "
                     "found in the soundtrack)\n", leads.size(), pictures, found.size(), rec.size() / WINDOW);
        return 1;
    }
    std::printf("pictures %d matched %zu (%d more a second or more from their sound, passed over) lead median %+.1f ms spread %.1f ms (5th %+.1f, 95th %+.1f) "
                "min %+.1f max %+.1f\n",
                pictures, leads.size(), misplaced, percentile(leads, 0.5), percentile(leads, 0.95) - percentile(leads, 0.05),
                percentile(leads, 0.05), percentile(leads, 0.95), percentile(leads, 0), percentile(leads, 1));
    // By quarter of the run: the lead must not wander from the start to the end.
    std::printf("quarters");
    for (int q = 0; q < 4; q++) {
        const auto a = leads.begin() + static_cast<std::ptrdiff_t>(leads.size() * q / 4);
        const auto b = leads.begin() + static_cast<std::ptrdiff_t>(leads.size() * (q + 1) / 4);
        std::printf(" %+.1f", percentile(std::vector<double>(a, b), 0.5));
    }
    std::printf(" ms\n");
    // By 4 s of pictures from the first: how the lead wanders, and in steps of a tick or
    // more; "-" where no picture was placed.
    std::printf("per 4 s");
    const std::int64_t bin_ns = 4000000000;
    std::int64_t printed = 0;   // bins printed so far
    for (std::size_t i = 0; i < leads.size();) {
        const std::int64_t bin = (leads_shown[i] - first_shown) / bin_ns;
        std::vector<double> in_bin;
        for (; i < leads.size() && (leads_shown[i] - first_shown) / bin_ns == bin; i++)
            in_bin.push_back(leads[i]);
        for (; printed < bin; printed++)
            std::printf(" -");
        std::printf(" %+.1f", percentile(in_bin, 0.5));
        printed = bin + 1;
    }
    std::printf(" ms\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "record") == 0)
        return record(argv[2], argv[3]);
    if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "measure") == 0)
        return measure(argv[2], argv[3], argv[4], argc == 6 ? std::atof(argv[5]) : 0);
    std::fprintf(stderr, "usage: av_sync record RAW TIMES | av_sync measure SPY RAW TIMES [SECONDS]\n");
    return 2;
}
