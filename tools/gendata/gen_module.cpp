// Writes tehas2.mod: reads the tracker-style score (tracks of cells, patterns that stack one
// track a channel, the order list), turns it into an 8-channel module with the synthesised
// instruments. Runs once inside the generator; a fault in the score stops it with the line.
#include "tools/gendata/gendata.h"

#include "base/cmdline.h"
#include "music/pt.h"
#include "tools/gendata/song.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

// Eight channels a pattern; write_module tags the module "8CHN" to match.
constexpr int CHANNELS = 8;
// Rows in every pattern; channel_track always fills exactly this many.
constexpr int ROWS = 64;

// One row of one channel, as parsed from the score.
struct cell {
    // 0 means no instrument; instruments are numbered from 1 in gen_module.
    int sample = 0;
    int note = -1;        // note index, -1 = none
    bool pitched = false; // written as a note name, so a transposition moves it
    // 4 bits when packed into the module; param takes 8.
    int command = 0;
    int param = 0;
    // pitched is ignored: a cell is empty when nothing would be written for it.
    bool empty() const { return sample == 0 && note < 0 && command == 0 && param == 0; }
};

using track = std::vector<cell>;

// Everything the score defines, filled in while parsing; line and text are only read by fail.
struct score_state {
    std::map<std::string, int> samples;   // alias -> sample number
    // The note given to a cell that names only an instrument alias.
    std::map<std::string, int> base_notes;
    // Tracks by name; each name may be defined only once.
    std::map<std::string, track> tracks;
    // Pattern numbers 0 to 127, each holding eight fully expanded 64-row tracks.
    std::map<int, std::array<track, CHANNELS>> patterns;
    std::vector<int> orders;
    int line = 0;
    std::string text;   // the line being read, for messages
};

// Throws; gen_module catches it, prints the message and exits with status 1.
[[noreturn]] void fail(const score_state& st, const std::string& what)
{
    throw std::runtime_error("score line " + std::to_string(st.line) + ": " + what + "\n  " + st.text);
}

int parse_note(const std::string& s)
{
    // Two characters a semitone; the index is 12 * octave + semitone, so "A#2" gives 24 + 10 = 34
    // and octaves 0 to 6 give 0 to 83.
    static const char* names = "C-C#D-D#E-F-F#G-G#A-A#B-";
    if (s.size() != 3 || s[2] < '0' || s[2] > '6')
        return -1;
    for (int i = 0; i < 12; i++)
        if (s[0] == names[2 * i] && s[1] == names[2 * i + 1])
            return 12 * (s[2] - '0') + i;
    return -1;
}

// One row: ".", "^" (volume 0), NOTE, NOTE@alias, alias, each optionally ":EFF" (three hex
// digits: command and parameter), or ":EFF" alone.
cell parse_cell(const score_state& st, const std::string& tok, int default_sample)
{
    cell c;
    // "-" is accepted as an empty cell as well as ".".
    if (tok == "." || tok == "-")
        return c;
    if (tok == "^") {
        // Command C with parameter 0: volume 0 on whatever is playing.
        c.command = 0xC;
        return c;
    }
    std::string head = tok, eff;
    if (std::size_t colon = tok.find(':'); colon != std::string::npos) {
        head = tok.substr(0, colon);
        eff = tok.substr(colon + 1);
        // Exactly three uppercase hex digits: ":A04" gives command 10 with parameter 4, and
        // lowercase is rejected.
        if (eff.size() != 3 || eff.find_first_not_of("0123456789ABCDEF") != std::string::npos)
            fail(st, "bad effect in '" + tok + "'");
        c.command = std::stoi(eff.substr(0, 1), nullptr, 16);
        c.param = std::stoi(eff.substr(1), nullptr, 16);
    }
    // ":EFF" alone gives a cell with only an effect.
    if (head.empty())
        return c;
    std::string alias;
    std::string note = head;
    if (std::size_t at = head.find('@'); at != std::string::npos) {
        note = head.substr(0, at);
        alias = head.substr(at + 1);
    }
    c.note = parse_note(note);
    // A valid note takes the track's default instrument unless an @alias overrides it below.
    if (c.note >= 0) {
        c.pitched = true;
        c.sample = default_sample;
    } else {
        // Text that is not a note may only be a bare alias; "X-9@lead" fails here.
        if (!alias.empty())
            fail(st, "bad note in '" + tok + "'");
        alias = head;
    }
    if (!alias.empty()) {
        auto it = st.samples.find(alias);
        if (it == st.samples.end())
            fail(st, "unknown instrument '" + alias + "'");
        c.sample = it->second;
        // A bare alias plays at its instrument's base note and is not pitched, so transpositions
        // leave it alone.
        if (c.note < 0)
            c.note = st.base_notes.at(alias);
    }
    // A note in a track without a default instrument needs an @alias.
    if (c.note >= 0 && c.sample == 0)
        fail(st, "note without instrument in '" + tok + "'");
    return c;
}

// A track reference: NAME, then any of +N / -N (semitones), @INSTRUMENT (its notes played by
// another instrument), >N (delayed by N rows, cells past the end dropped) and %VV (hex volume
// given to its notes that carry no effect): "themeA>3%10" is an echo of themeA.
track transposed(const score_state& st, const std::string& ref)
{
    // The name ends at the first modifier; modifiers apply left to right, so "bass+12@lead" is
    // bass an octave up, played by lead.
    std::size_t end = ref.find_first_of("+-@>%");
    std::string name = ref.substr(0, end);
    auto it = st.tracks.find(name);
    if (it == st.tracks.end())
        fail(st, "unknown track '" + name + "'");
    track t = it->second;
    while (end != std::string::npos) {
        char op = ref[end];
        std::size_t next = ref.find_first_of("+-@>%", end + 1);
        std::string arg = ref.substr(end + 1, next == std::string::npos ? std::string::npos : next - end - 1);
        // "bass+" fails here; a non-number such as "+x" makes std::stoi throw, which gen_module
        // reports without the score line.
        if (arg.empty())
            fail(st, "empty modifier in '" + ref + "'");
        if (op == '+' || op == '-') {
            int shift = std::stoi(arg) * (op == '-' ? -1 : 1);
            for (cell& c : t)
                if (c.pitched) {
                    c.note += shift;
                    // Only pitched cells move, and they must stay within the 84 notes of
                    // parse_note.
                    if (c.note < 0 || c.note > 83)
                        fail(st, "transposition of '" + name + "' leaves the note scale");
                }
        } else if (op == '@') {
            auto s = st.samples.find(arg);
            if (s == st.samples.end())
                fail(st, "unknown instrument '" + arg + "'");
            for (cell& c : t)
                if (c.pitched)
                    c.sample = s->second;
        } else if (op == '>') {
            std::size_t d = static_cast<std::size_t>(std::stoi(arg));
            // Empty cells go in front and the tail is cut back to the old length: a 4-row track
            // with >3 keeps only its first cell, now on row 3; a delay of the whole length or more
            // leaves it all empty.
            t.insert(t.begin(), d, cell{});
            t.resize(t.size() - d);
        } else {
            // "%10" gives C10 to every note cell that has neither command nor parameter.
            int v = std::stoi(arg, nullptr, 16);
            for (cell& c : t)
                if (c.note >= 0 && c.command == 0 && c.param == 0) {
                    c.command = 0xC;
                    c.param = v;
                }
        }
        end = next;
    }
    return t;
}

// A track of 1, 2, 4, ... 64 rows repeats to fill the pattern; other lengths are mistakes.
track full_pattern(const score_state& st, const std::string& name, const track& t)
{
    // 64 % size must be 0: a 16-row track plays four times, while 12 or more than 64 rows fail.
    if (t.empty() || ROWS % t.size() != 0)
        fail(st, "track '" + name + "' has " + std::to_string(t.size()) + " rows, not a divisor of 64");
    track out(ROWS);
    for (int r = 0; r < ROWS; r++)
        out[r] = t[static_cast<std::size_t>(r) % t.size()];
    return out;
}

// "A&B": B's filled rows replace A's; "A|B": B takes the channel over from its first filled
// row on. Read left to right.
track channel_track(const score_state& st, const std::string& spec)
{
    // "-" is a silent channel.
    track out(ROWS);
    if (spec == "-")
        return out;
    std::size_t pos = 0;
    char op = '&';
    // A trailing operator, as in "A&", leaves an empty part, which fails as an unknown track.
    while (pos <= spec.size()) {
        std::size_t next = spec.find_first_of("&|", pos);
        std::string part = spec.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        track t = full_pattern(st, part, transposed(st, part));
        bool taken = false;
        for (int r = 0; r < ROWS; r++) {
            // Once a '|' part has a filled row, taken stays set, so from there every row comes
            // from that part, empty or not: in "A|B" with B first filled at row 32, rows 0 to 31
            // are A's and 32 to 63 are B's.
            taken = taken || (op == '|' && !t[r].empty());
            if (taken || !t[r].empty())
                out[r] = t[r];
        }
        if (next == std::string::npos)
            break;
        op = spec[next];
        pos = next + 1;
    }
    return out;
}

void parse_score(score_state& st, const char* text)
{
    std::istringstream in(text);
    std::string raw;
    // Points into st.tracks; std::map keeps element addresses stable when later tracks are added.
    track* cur = nullptr;
    int cur_sample = 0;
    // The row that the next cell on a row line fills in the current track.
    std::size_t cursor = 0;
    while (std::getline(in, raw)) {
        st.line++;
        st.text = raw;
        // '#' starts a comment only at the start of a word, so a '#' inside a token does not.
        for (std::size_t i = 0; i < raw.size(); i++)   // a comment starts a word with '#'
            if (raw[i] == '#' && (i == 0 || raw[i - 1] == ' ')) {
                raw.erase(i);
                break;
            }
        std::istringstream ls(raw);
        std::vector<std::string> tok;
        for (std::string w; ls >> w;)
            tok.push_back(w);
        if (tok.empty())
            continue;
        if (tok[0] == "track") {
            if (tok.size() < 2 || tok.size() > 3)
                fail(st, "track NAME [INSTRUMENT]");
            if (st.tracks.count(tok[1]))
                fail(st, "track '" + tok[1] + "' is defined twice");
            // Creates the empty track that later row lines fill.
            cur = &st.tracks[tok[1]];
            cursor = 0;
            cur_sample = 0;
            if (tok.size() == 3) {
                auto it = st.samples.find(tok[2]);
                if (it == st.samples.end())
                    fail(st, "unknown instrument '" + tok[2] + "'");
                cur_sample = it->second;
            }
        } else if (tok[0] == "pattern") {
            // "pattern", its number and one track spec a channel: 10 words.
            if (tok.size() != 2 + CHANNELS)
                fail(st, "pattern NUMBER and one track a channel");
            // Row lines after a pattern or order line are errors until the next track line.
            cur = nullptr;
            int n = std::stoi(tok[1]);
            if (n < 0 || n > 127 || st.patterns.count(n))
                fail(st, "bad or repeated pattern number");
            for (int ch = 0; ch < CHANNELS; ch++)
                st.patterns[n][ch] = channel_track(st, tok[2 + ch]);
        } else if (tok[0] == "order") {
            cur = nullptr;
            for (std::size_t i = 1; i < tok.size(); i++) {
                // The patterns named must already be defined above this line.
                int n = std::stoi(tok[i]);
                if (!st.patterns.count(n))
                    fail(st, "order names a pattern that does not exist");
                st.orders.push_back(n);
            }
        } else if (!cur) {
            fail(st, "rows outside a track");
        } else {
            std::size_t i = 0;
            // "@N" moves the cursor to row N; the rest of the line fills from there, overwriting
            // earlier rows or leaving empty ones.
            if (tok[0][0] == '@') {
                cursor = static_cast<std::size_t>(std::stoi(tok[0].substr(1)));
                i = 1;
            } else if (tok[0] == "use") {
                if (tok.size() != 2)
                    fail(st, "use TRACK");
                // "use TRACK" copies the modified track at the cursor, growing the current track
                // as needed.
                track t = transposed(st, tok[1]);
                i = tok.size();
                if (cur->size() < cursor + t.size())
                    cur->resize(cursor + t.size());
                std::copy(t.begin(), t.end(), cur->begin() + static_cast<std::ptrdiff_t>(cursor));
                cursor += t.size();
            }
            for (; i < tok.size(); i++, cursor++) {
                if (cur->size() <= cursor)
                    cur->resize(cursor + 1);
                (*cur)[cursor] = parse_cell(st, tok[i], cur_sample);
            }
            // A line with only "@16" still grows the track to 16 rows.
            if (cur->size() < cursor)
                cur->resize(cursor);
        }
    }
    // The module's order table has room for 128 entries.
    if (st.orders.empty() || st.orders.size() > 128)
        throw std::runtime_error("the score needs 1 to 128 order positions");
}

// Big-endian 16 bits; bits above them are dropped.
void put_word(bytes& b, std::size_t at, std::size_t w)
{
    b[at] = static_cast<std::uint8_t>(w >> 8);
    b[at + 1] = static_cast<std::uint8_t>(w);
}

bytes write_module(const score_state& st, const std::vector<song_sample>& samples)
{
    int max_pattern = 0;
    for (int n : st.orders)
        max_pattern = std::max(max_pattern, n);
    // 1084-byte header: title at 0, 30-byte sample headers from 20, order count at 950, order
    // table 952 to 1079, tag at 1080.
    bytes m(1084, 0);
    std::memcpy(m.data(), "quendal", 7);
    for (std::size_t i = 0; i < samples.size(); i++) {
        const song_sample& s = samples[i];
        std::size_t h = 20 + 30 * i;
        std::memcpy(&m[h], s.alias.data(), std::min<std::size_t>(22, s.alias.size()));
        // Lengths and loop points are stored in 2-byte words, which is why gen_module requires
        // even sample sizes.
        put_word(m, h + 22, s.data.size() / 2);
        m[h + 25] = static_cast<std::uint8_t>(s.volume);
        put_word(m, h + 26, s.loop_start / 2);
        // A loop length of 0 is written as 1.
        put_word(m, h + 28, s.loop_length ? s.loop_length / 2 : 1);
    }
    m[950] = static_cast<std::uint8_t>(st.orders.size());
    m[951] = 0;
    for (std::size_t i = 0; i < st.orders.size(); i++)
        m[952 + i] = static_cast<std::uint8_t>(st.orders[i]);
    std::memcpy(&m[1080], "8CHN", 4);
    const std::array<track, CHANNELS> silent{track(ROWS), track(ROWS), track(ROWS), track(ROWS),
                                             track(ROWS), track(ROWS), track(ROWS), track(ROWS)};
    // Patterns 0 to the highest one ordered are written one after another, and gaps are filled
    // with silence so that pattern numbers match positions; patterns above that number are not
    // written.
    for (int p = 0; p <= max_pattern; p++) {
        auto it = st.patterns.find(p);
        const auto& pat = it == st.patterns.end() ? silent : it->second;
        for (int r = 0; r < ROWS; r++)
            for (int ch = 0; ch < CHANNELS; ch++) {
                const cell& c = pat[ch][r];
                int period = c.note >= 0 ? pt_notescale[c.note] : 0;
                // Four bytes a cell. Sample 0x11, period 0x1AC, command C and parameter 0x20 give
                // 0x11, 0xAC, 0x1C, 0x20.
                m.push_back(static_cast<std::uint8_t>((c.sample & 0xF0) | (period >> 8)));
                m.push_back(static_cast<std::uint8_t>(period & 0xFF));
                m.push_back(static_cast<std::uint8_t>(((c.sample & 0x0F) << 4) | c.command));
                m.push_back(static_cast<std::uint8_t>(c.param));
            }
    }
    // Sample data follows the patterns, in sample order, as signed bytes.
    for (const song_sample& s : samples)
        for (std::int8_t v : s.data)
            m.push_back(static_cast<std::uint8_t>(v));
    return m;
}

}  // namespace

bytes gen_module()
{
    std::vector<song_sample> samples = song_instruments();
    // 31 sample headers fit in the header.
    if (samples.size() > 31)
        throw std::runtime_error("a module holds at most 31 samples");
    for (const song_sample& smp : samples)
        if (smp.data.size() > 2 * 65535 || smp.data.size() % 2)
            throw std::runtime_error("sample '" + smp.alias + "' does not fit a module");
    score_state st;
    for (std::size_t i = 0; i < samples.size(); i++) {
        // Numbered from 1, since 0 in a cell means no instrument.
        st.samples[samples[i].alias] = static_cast<int>(i + 1);
        st.base_notes[samples[i].alias] = samples[i].base_note;
    }
    try {
        // Any exception from the score, from fail or from std::stoi, is printed and ends the
        // program with status 1.
        parse_score(st, song_score());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", cmdline_program(), e.what());
        std::exit(1);
    }
    return write_module(st, samples);
}
