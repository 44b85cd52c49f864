// Replay routine: one tick at a time, moves through rows, patterns and order
// positions, triggers notes and runs each cell's effect through a handler table of its
// tick kind (the first tick of a row, or the others), steering the sound device's
// channels. Owns the song position and the channel state. Runs on the music clock's
// thread (audio callback or timer); pt_init on the main thread before the clock starts.
#include "music/pt.h"

#include "base/maths.h"
#include "base/rand.h"
#include "sound/sd.h"

#include <cmath>

std::uint16_t pt_periods[16][PT_NOTES];

const std::int16_t pt_sine[64] = {
    0,    24,   49,   74,   97,   120,  141,  161,  180,  197,  212,  224,  235,  244,  250,  253,
    255,  253,  250,  244,  235,  224,  212,  197,  180,  161,  141,  120,  97,   74,   49,   24,
    0,    -24,  -49,  -74,  -97,  -120, -141, -161, -180, -197, -212, -224, -235, -244, -250, -253,
    -255, -253, -250, -244, -235, -224, -212, -197, -180, -161, -141, -120, -97,  -74,  -49,  -24,
};
const std::int16_t pt_square[64] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    255,  255,  255,  255,  255,  255,  255,  255,  255,  255,  255,  255,  255,  255,  255,  255,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256, -256,
};

namespace {

// Each channel's note and effect memory, which pt_init clears as a whole.
struct pt_channel_state {
    std::int32_t pt_cursample[PT_CHANNELS_MAX]{};
    std::int32_t pt_volume[PT_CHANNELS_MAX]{};
    std::int32_t pt_period[PT_CHANNELS_MAX]{};
    std::int32_t pt_noteperiod[PT_CHANNELS_MAX]{};
    std::int32_t pt_note[PT_CHANNELS_MAX]{};
    std::int32_t pt_finetune[PT_CHANNELS_MAX]{};
    std::int32_t pt_panning[PT_CHANNELS_MAX]{};
    std::int32_t pt_portaspeed[PT_CHANNELS_MAX]{};
    std::int32_t pt_glissando[PT_CHANNELS_MAX]{};
    std::int32_t pt_vibpos[PT_CHANNELS_MAX]{};
    std::int32_t pt_vibspeed[PT_CHANNELS_MAX]{};
    std::int32_t pt_vibdepth[PT_CHANNELS_MAX]{};
    std::int32_t pt_trempos[PT_CHANNELS_MAX]{};
    std::int32_t pt_tremspeed[PT_CHANNELS_MAX]{};
    std::int32_t pt_tremdepth[PT_CHANNELS_MAX]{};
    std::int32_t pt_loopcount[PT_CHANNELS_MAX]{};
    std::int32_t pt_looprow[PT_CHANNELS_MAX]{};
    std::int32_t pt_delay[PT_CHANNELS_MAX]{};
};

struct pt_play_state {
    std::atomic<std::int32_t> pt_songpos{0};
    std::atomic<std::int32_t> pt_rowcount{0};
    std::atomic<std::int32_t> pt_position{0};
    std::uint32_t pt_vbcount = 0;
    std::uint32_t pt_speed = 0;   // no rows run before pt_init
    std::uint32_t pt_breakrow = 0;
    pt_rowstart_record pt_lastrowstart{};
    std::uint32_t pt_curpattern = 0;
    std::uint8_t* pt_lineptr = nullptr;
    pt_channel_state channels;
    std::int16_t pt_ramp[64]{};
    std::int16_t pt_random[64]{};
    const std::int16_t* pt_vibwave = pt_sine;
    const std::int16_t* pt_tremwave = pt_sine;
    // Left, right, right, left, as on the four-voice original hardware: 7 and 9
    // sixteenths, over and over. Songs rewrite it (E8).
    std::uint8_t pt_defaultpan[PT_CHANNELS_MAX] = {7, 9, 9, 7, 7, 9, 9, 7, 7, 9, 9, 7, 7, 9, 9, 7,
                                                   7, 9, 9, 7, 7, 9, 9, 7, 7, 9, 9, 7, 7, 9, 9, 7};
};
constinit pt_play_state pt_play_st;

}  // namespace

std::atomic<std::int32_t>& pt_songpos = pt_play_st.pt_songpos;
std::atomic<std::int32_t>& pt_rowcount = pt_play_st.pt_rowcount;
std::atomic<std::int32_t>& pt_position = pt_play_st.pt_position;
std::uint32_t& pt_vbcount = pt_play_st.pt_vbcount;
std::uint32_t& pt_speed = pt_play_st.pt_speed;
std::uint32_t& pt_breakrow = pt_play_st.pt_breakrow;
pt_rowstart_record& pt_lastrowstart = pt_play_st.pt_lastrowstart;
std::uint32_t& pt_curpattern = pt_play_st.pt_curpattern;
std::uint8_t*& pt_lineptr = pt_play_st.pt_lineptr;

std::int32_t (&pt_cursample)[PT_CHANNELS_MAX] = pt_play_st.channels.pt_cursample;
std::int32_t (&pt_volume)[PT_CHANNELS_MAX] = pt_play_st.channels.pt_volume;
std::int32_t (&pt_period)[PT_CHANNELS_MAX] = pt_play_st.channels.pt_period;
std::int32_t (&pt_noteperiod)[PT_CHANNELS_MAX] = pt_play_st.channels.pt_noteperiod;
std::int32_t (&pt_note)[PT_CHANNELS_MAX] = pt_play_st.channels.pt_note;
std::int32_t (&pt_finetune)[PT_CHANNELS_MAX] = pt_play_st.channels.pt_finetune;
std::int32_t (&pt_panning)[PT_CHANNELS_MAX] = pt_play_st.channels.pt_panning;
std::int32_t (&pt_portaspeed)[PT_CHANNELS_MAX] = pt_play_st.channels.pt_portaspeed;
std::int32_t (&pt_glissando)[PT_CHANNELS_MAX] = pt_play_st.channels.pt_glissando;
std::int32_t (&pt_vibpos)[PT_CHANNELS_MAX] = pt_play_st.channels.pt_vibpos;
std::int32_t (&pt_vibspeed)[PT_CHANNELS_MAX] = pt_play_st.channels.pt_vibspeed;
std::int32_t (&pt_vibdepth)[PT_CHANNELS_MAX] = pt_play_st.channels.pt_vibdepth;
std::int32_t (&pt_trempos)[PT_CHANNELS_MAX] = pt_play_st.channels.pt_trempos;
std::int32_t (&pt_tremspeed)[PT_CHANNELS_MAX] = pt_play_st.channels.pt_tremspeed;
std::int32_t (&pt_tremdepth)[PT_CHANNELS_MAX] = pt_play_st.channels.pt_tremdepth;
std::int32_t (&pt_loopcount)[PT_CHANNELS_MAX] = pt_play_st.channels.pt_loopcount;
std::int32_t (&pt_looprow)[PT_CHANNELS_MAX] = pt_play_st.channels.pt_looprow;
std::int32_t (&pt_delay)[PT_CHANNELS_MAX] = pt_play_st.channels.pt_delay;

std::int16_t (&pt_ramp)[64] = pt_play_st.pt_ramp;
std::int16_t (&pt_random)[64] = pt_play_st.pt_random;
const std::int16_t* const pt_waveforms[4] = {pt_sine, pt_play_st.pt_ramp, pt_square, pt_play_st.pt_random};
const std::int16_t*& pt_vibwave = pt_play_st.pt_vibwave;
const std::int16_t*& pt_tremwave = pt_play_st.pt_tremwave;
std::uint8_t (&pt_defaultpan)[PT_CHANNELS_MAX] = pt_play_st.pt_defaultpan;

namespace {

// The tracker's own periods for notes 24..59 of each finetune row (0..7, then -8..-1).
constexpr std::uint16_t TRACKER_PERIODS[16][36] = {
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
     302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
    {850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337, 318,
     300, 284, 268, 253, 239, 225, 213, 201, 189, 179, 169, 159, 150, 142, 134, 126, 119, 113},
    {844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335, 316,
     298, 282, 266, 251, 237, 224, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118, 112},
    {838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332, 314,
     296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 111},
    {832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441, 416, 392, 370, 350, 330, 312,
     294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 124, 117, 110},
    {826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328, 309,
     292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 109},
    {820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325, 307,
     290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115, 109},
    {814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323, 305,
     288, 272, 256, 242, 228, 216, 204, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114, 108},
    {907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339,
     320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120},
    {900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337,
     318, 300, 284, 268, 253, 238, 225, 212, 200, 189, 179, 169, 159, 150, 142, 134, 126, 119},
    {894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335,
     316, 298, 282, 266, 251, 237, 223, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118},
    {887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332,
     314, 296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118},
    {881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467, 441, 416, 392, 370, 350, 330,
     312, 294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 123, 117},
    {875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328,
     309, 292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116},
    {868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325,
     307, 290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115},
    {862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323,
     305, 288, 272, 256, 242, 228, 216, 203, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114},
};

// The two octaves below the tracker's: row 0 doubles and quadruples its periods; the
// other rows follow the equal-tempered curve up from their note 24, truncated, which
// keeps each row strictly falling and within a period or two of the curve.
// The two octaves above: halved and quartered, rounded down; finetune -7's top note is
// 30, nearer its curve value 29.8 than the quartering's 29.
bool build_periods()
{
    for (int f = 0; f < 16; f++) {
        std::uint16_t* row = pt_periods[f];
        const std::uint16_t* tracker = TRACKER_PERIODS[f];
        for (int i = 0; i < 36; i++)
            row[24 + i] = tracker[i];
        for (int n = 0; n < 24; n++) {
            if (f == 0)
                row[n] = static_cast<std::uint16_t>(tracker[n % 12] << (n < 12 ? 2 : 1));
            else
                row[n] = static_cast<std::uint16_t>(tracker[0] * demo_pow2((24 - n) / 12.0));
        }
        for (int n = 60; n < 84; n++)
            row[n] = static_cast<std::uint16_t>(tracker[n - (n < 72 ? 36 : 48)] >> (n < 72 ? 1 : 2));
        if (f == 9)
            row[83] = 30;
        row[84] = row[83];
    }
    return true;
}

[[maybe_unused]] const bool periods_built = build_periods();

std::int32_t period_of(std::int32_t finetune, std::int32_t note)
{
    // An arpeggio can reach past the table's top note; it stays on that note.
    return pt_periods[finetune & 15][note < PT_NOTES - 1 ? note : PT_NOTES - 1];
}

// The device stops a channel on period 0; nothing below 0 is ever sent as a pitch.
void send_period(std::int32_t period) { sd_setamigaperiod(period > 0 ? period : 0); }

// One channel's cell on the current tick, as the effect handlers read it.
struct cell {
    int ch;
    std::int32_t sample;     // 1..31, 0 for none
    std::int32_t note;       // note index, PT_NO_NOTE for none
    std::uint32_t command;   // 0..15
    std::uint32_t param;     // 0..255
    std::uint32_t x;         // the parameter's high digit
    std::uint32_t y;         // and its low digit
};

cell read_cell(int ch, const std::uint8_t* record)
{
    const std::uint32_t p = record[3];
    // The loader already turns sample numbers past the tables into 0; cells written by
    // other hands (tests, fuzzed input) get the same.
    return {ch, record[0] < PT_SAMPLES ? record[0] : 0, record[1], record[2] & 15u, p, p >> 4, p & 15};
}

// What a command does on one kind of tick. Every table below holds one slot per command
// or subcommand, each naming its command, in command order; a slot out of place stops
// the build (in_command_order), so a swap cannot go unnoticed.
using effect_fn = void (*)(const cell& c);
struct effect_slot {
    std::uint8_t command;
    effect_fn run;
};

constexpr bool in_command_order(const effect_slot (&table)[16])
{
    for (std::uint8_t i = 0; i < 16; i++)
        if (table[i].command != i || table[i].run == nullptr)
            return false;
    return true;
}

void nothing(const cell&) {}

// The steps several effects share.

void volume_slide(int ch, std::uint32_t p)
{
    // Up by x when x is set (p above 15), else down by y: x wins when both are set.
    std::int32_t v = pt_volume[ch];
    if (p > 15)
        v += static_cast<std::int32_t>(p >> 4);
    else
        v -= static_cast<std::int32_t>(p & 15);
    v = v < 0 ? 0 : (v > 64 ? 64 : v);
    pt_volume[ch] = v;
    sd_setvolume(v);
}

void porta_step(int ch)
{
    std::int32_t& period = pt_period[ch];
    std::int32_t target = pt_noteperiod[ch];
    if (period < target) {
        period += pt_portaspeed[ch];
        if (period > target)
            period = target;
    } else if (period > target) {
        period -= pt_portaspeed[ch];
        if (period < target)
            period = target;
    }
}

// The vibrato bends only what is sent: pt_period stays, so the pitch comes back to the
// note when the vibrato stops. The waveform is shared by all channels, the position is
// each channel's own, and neither a new note nor a new sample restarts it (only E4 does).
void vibrato_step(int ch)
{
    // By 127, not 128: the reproduced player's (Replay.VibratoFollowsTheSineAroundAnUnchangedPeriod notices).
    send_period(pt_period[ch] + (pt_vibwave[pt_vibpos[ch]] * pt_vibdepth[ch]) / 127);
    pt_vibpos[ch] = (pt_vibpos[ch] + pt_vibspeed[ch]) & 63;
}

// The same for the volume: what is sent moves, pt_volume stays.
void tremolo_step(int ch)
{
    // By 127, not 128: the reproduced player's (Replay.TremoloStaysWithinTheVolumeRange notices).
    std::int32_t v = pt_volume[ch] + (pt_tremwave[pt_trempos[ch]] * pt_tremdepth[ch]) / 127;
    sd_setvolume(v < 0 ? 0 : (v > 64 ? 64 : v));
    pt_trempos[ch] = (pt_trempos[ch] + pt_tremspeed[ch]) & 63;
}

// Plays note again from the sample's start at the channel's volume, in the finetune now
// in use (which an E5 may have changed since the note was read).
void retrigger(int ch, std::int32_t note)
{
    pt_period[ch] = period_of(pt_finetune[ch], note);
    sd_setvolume(pt_volume[ch]);
    send_period(pt_period[ch]);
    sd_setoffset(0);
}

// True on tick y of the row; a y that the row's length never reaches counts as its last
// tick, so that a cut or a delayed note longer than the row is not lost.
bool at_tick(std::uint32_t y)
{
    return pt_vbcount == y || (pt_vbcount == pt_speed - 1 && y >= pt_speed);
}

// The row start's part that every cell gets before its effect: the sample and the note.

// A sample number puts the channel back on its default panning and on the sample's
// volume, and switches its sample without moving the play position, so that a sample
// number without a note changes the sound of the note that plays on. A set volume (C) or
// set panning (8) in the same cell sends its own value instead of the default.
void take_sample(const cell& c)
{
    if (c.sample == 0)
        return;
    pt_panning[c.ch] = 16 * pt_defaultpan[c.ch];
    pt_cursample[c.ch] = c.sample;
    pt_volume[c.ch] = static_cast<std::int32_t>(pt_samplevolume[c.sample]);
    if (c.command != PT_SET_VOLUME)
        sd_setvolume(pt_volume[c.ch]);
    if (c.command != PT_SET_PANNING)
        sd_setpanning(pt_panning[c.ch]);
    sd_setsample(c.sample);
}

// A note takes the finetune of the channel's last sample, also in a cell without a sample
// number, and becomes the tone portamento's target. Under a tone portamento (3, 5) that is
// all: the slide moves toward it on the later ticks. Under a note delay (ED) it sounds on
// its own tick. Otherwise it sounds now, from the sample's start, or from where a sample
// offset (9) in the same cell puts it.
void take_note(const cell& c)
{
    if (c.note >= PT_NO_NOTE)
        return;
    const int ch = c.ch;
    pt_finetune[ch] = pt_samplefinetune[pt_cursample[ch]];
    pt_noteperiod[ch] = period_of(pt_finetune[ch], c.note);
    if (pt_is_tone_porta(c.command) || (c.command == PT_EXTENDED && c.x == PT_E_NOTE_DELAY))
        return;
    pt_period[ch] = pt_noteperiod[ch];
    send_period(pt_period[ch]);
    if (c.command != PT_SAMPLE_OFFSET)
        sd_setoffset(0);
    pt_note[ch] = c.note;
}

// First-tick effects.

// The first tick plays the base note: it takes back the last arpeggio step of the row
// before, also on a row without a note.
void fx_arpeggio_base(const cell& c)
{
    if (c.param != 0)
        send_period(period_of(pt_finetune[c.ch], pt_note[c.ch]));
}

void fx_set_panning(const cell& c)
{
    pt_panning[c.ch] = static_cast<std::int32_t>(c.param);
    sd_setpanning(static_cast<std::int32_t>(c.param));
}

// Sent also on a row without a note: it moves the note that plays on.
void fx_sample_offset(const cell& c) { sd_setoffset(c.param * 256); }

// One position short of the target and on the last row, so that the next row start's own
// step out of the pattern lands on position p (at the row a D in the same row sets). A
// position outside the song is taken there as the restart position.
void fx_position_jump(const cell& c)
{
    pt_songpos.store(static_cast<std::int32_t>(c.param) - 1, std::memory_order_relaxed);
    pt_rowcount.store(63, std::memory_order_relaxed);
}

// Stored without an upper limit: the mixer takes volumes up to 255, and the next volume
// slide brings the channel back into 0..64.
void fx_set_volume(const cell& c)
{
    pt_volume[c.ch] = static_cast<std::int32_t>(c.param);
    sd_setvolume(static_cast<std::int32_t>(c.param));
}

// The parameter reads as two decimal digits, as trackers show it: D15 is row 15. Rows past
// a pattern's 64 do not exist: such a break starts at row 0. Row 63 makes the next row
// start leave the pattern.
void fx_pattern_break(const cell& c)
{
    pt_breakrow = 10 * c.x + c.y;
    if (pt_breakrow > 63)
        pt_breakrow = 0;
    pt_rowcount.store(63, std::memory_order_relaxed);
}

// Only 0..31 set the ticks a row; a tracker whose ticks run at a variable rate reads the
// larger values as a tempo, but this player's clock runs 50 ticks a second always, so they
// change nothing. Speed 0 stops the rows: every tick becomes a first tick of the same row.
void fx_set_speed(const cell& c)
{
    if (c.param <= 31)
        pt_speed = c.param;
}

// E1, E2: one period whatever the digit, within the period table's limits.
void fx_fine_slide_up(const cell& c)
{
    if (pt_period[c.ch] > PT_PERIOD_MIN)
        send_period(--pt_period[c.ch]);
}

void fx_fine_slide_down(const cell& c)
{
    if (pt_period[c.ch] < PT_PERIOD_MAX)
        send_period(++pt_period[c.ch]);
}

void fx_set_glissando(const cell& c) { pt_glissando[c.ch] = static_cast<std::int32_t>(c.y); }

// E4, E7: the waveform is one for all channels; waveforms 0..3 also restart this
// channel's position, 4..7 pick the same waveforms and keep it.
void fx_vibrato_waveform(const cell& c)
{
    if (c.y <= 3)
        pt_vibpos[c.ch] = 0;
    pt_vibwave = pt_waveforms[c.y & 3];
}

void fx_tremolo_waveform(const cell& c)
{
    if (c.y <= 3)
        pt_trempos[c.ch] = 0;
    pt_tremwave = pt_waveforms[c.y & 3];
}

// Rules the current note's later look-ups (arpeggio, glissando, retrigger, note delay);
// the next note takes its sample's finetune again.
void fx_set_finetune(const cell& c) { pt_finetune[c.ch] = static_cast<std::int32_t>(c.y); }

// E60 marks this row as the loop's start; E6y plays back to it y times. Each channel
// counts its own loop. The row count is set one before the loop row, so that the next row
// start steps onto it (-1 for a loop to row 0; another channel's loop start read in the
// same row sees that -1, which the row start takes as row 0).
void fx_pattern_loop(const cell& c)
{
    const int ch = c.ch;
    if (c.y == 0) {
        pt_looprow[ch] = pt_rowcount.load(std::memory_order_relaxed);
    } else if (pt_loopcount[ch] == 0) {
        pt_loopcount[ch] = static_cast<std::int32_t>(c.y);
        pt_rowcount.store(pt_looprow[ch] - 1, std::memory_order_relaxed);
    } else if (--pt_loopcount[ch] > 0) {
        pt_rowcount.store(pt_looprow[ch] - 1, std::memory_order_relaxed);
    }
}

// Rewrites the channel's default panning, which every later sample number on it brings
// back, and sends it at once; pt_panning keeps the value the last sample number or 8 set.
void fx_coarse_panning(const cell& c)
{
    pt_defaultpan[c.ch] = static_cast<std::uint8_t>(c.y);
    sd_setpanning(static_cast<std::int32_t>(16 * c.y));
}

// EA, EB: one step whatever the digit, within 0..64.
void fx_fine_volume_up(const cell& c)
{
    if (pt_volume[c.ch] <= 63)
        sd_setvolume(++pt_volume[c.ch]);
}

void fx_fine_volume_down(const cell& c)
{
    if (pt_volume[c.ch] > 0)
        sd_setvolume(--pt_volume[c.ch]);
}

// The next y row starts are swallowed (row_start); each channel counts its own, so the
// largest y in the row wins.
void fx_pattern_delay(const cell& c) { pt_delay[c.ch] = static_cast<std::int32_t>(c.y); }

constexpr effect_slot EXTENDED_FIRST_TICK[16] = {
    {PT_E_UNUSED_0, nothing},
    {PT_E_FINE_SLIDE_UP, fx_fine_slide_up},
    {PT_E_FINE_SLIDE_DOWN, fx_fine_slide_down},
    {PT_E_GLISSANDO, fx_set_glissando},
    {PT_E_VIBRATO_WAVEFORM, fx_vibrato_waveform},
    {PT_E_SET_FINETUNE, fx_set_finetune},
    {PT_E_PATTERN_LOOP, fx_pattern_loop},
    {PT_E_TREMOLO_WAVEFORM, fx_tremolo_waveform},
    {PT_E_COARSE_PANNING, fx_coarse_panning},
    {PT_E_RETRIGGER, nothing},     // tick 0 has played the note already
    {PT_E_FINE_VOLUME_UP, fx_fine_volume_up},
    {PT_E_FINE_VOLUME_DOWN, fx_fine_volume_down},
    {PT_E_NOTE_CUT, nothing},      // EC0 cuts nothing: a cut starts on tick 1
    {PT_E_NOTE_DELAY, nothing},    // the note waits: take_note left it alone
    {PT_E_PATTERN_DELAY, fx_pattern_delay},
    {PT_E_UNUSED_F, nothing},
};
static_assert(in_command_order(EXTENDED_FIRST_TICK));

void fx_extended_first(const cell& c) { EXTENDED_FIRST_TICK[c.x].run(c); }

constexpr effect_slot FIRST_TICK[16] = {
    {PT_ARPEGGIO, fx_arpeggio_base},
    {PT_SLIDE_UP, nothing},
    {PT_SLIDE_DOWN, nothing},
    {PT_TONE_PORTA, nothing},
    {PT_VIBRATO, nothing},
    {PT_PORTA_VOLUME_SLIDE, nothing},
    {PT_VIBRATO_VOLUME_SLIDE, nothing},
    {PT_TREMOLO, nothing},
    {PT_SET_PANNING, fx_set_panning},
    {PT_SAMPLE_OFFSET, fx_sample_offset},
    {PT_VOLUME_SLIDE, nothing},
    {PT_POSITION_JUMP, fx_position_jump},
    {PT_SET_VOLUME, fx_set_volume},
    {PT_PATTERN_BREAK, fx_pattern_break},
    {PT_EXTENDED, fx_extended_first},
    {PT_SET_SPEED, fx_set_speed},
};
static_assert(in_command_order(FIRST_TICK));

// Effects of the other ticks.

// The step follows the tick count, not a counter of its own: at a speed that is not a
// multiple of 3 the cycle starts over on the base note at every row.
void fx_arpeggio(const cell& c)
{
    if (c.param == 0)
        return;
    std::uint32_t k = pt_vbcount % 3;
    std::int32_t step = static_cast<std::int32_t>(k == 0 ? 0 : (k == 1 ? c.x : c.y));
    send_period(period_of(pt_finetune[c.ch], pt_note[c.ch] + step));
}

// 1, 2: by the whole parameter a tick, held at the period table's limits.
void fx_slide_up(const cell& c)
{
    pt_period[c.ch] -= static_cast<std::int32_t>(c.param);
    if (pt_period[c.ch] < PT_PERIOD_MIN)
        pt_period[c.ch] = PT_PERIOD_MIN;
    send_period(pt_period[c.ch]);
}

void fx_slide_down(const cell& c)
{
    pt_period[c.ch] += static_cast<std::int32_t>(c.param);
    if (pt_period[c.ch] > PT_PERIOD_MAX)
        pt_period[c.ch] = PT_PERIOD_MAX;
    send_period(pt_period[c.ch]);
}

// A parameter of 0 goes on at the last speed. With glissando on, what is sent is the
// nearest note at or below the pitch (the next longer period of the finetune's row, or
// its lowest note), while pt_period slides on unrounded.
void fx_tone_porta(const cell& c)
{
    const int ch = c.ch;
    if (c.param != 0)
        pt_portaspeed[ch] = static_cast<std::int32_t>(c.param);
    porta_step(ch);
    if (pt_glissando[ch] == 0) {
        send_period(pt_period[ch]);
    } else {
        const std::uint16_t* row = pt_periods[pt_finetune[ch] & 15];
        int i = PT_NOTES - 1;
        while (i > 0 && row[i] < pt_period[ch])
            i--;
        send_period(row[i]);
    }
}

// A digit of 0 keeps the last speed or depth.
void fx_vibrato(const cell& c)
{
    if (c.y != 0)
        pt_vibdepth[c.ch] = static_cast<std::int32_t>(c.y);
    if (c.x != 0)
        pt_vibspeed[c.ch] = static_cast<std::int32_t>(c.x);
    vibrato_step(c.ch);
}

// The slide at the stored speed with the parameter given to the volume; the period is
// sent unrounded: glissando belongs to 3 alone.
void fx_porta_volume_slide(const cell& c)
{
    porta_step(c.ch);
    send_period(pt_period[c.ch]);
    volume_slide(c.ch, c.param);
}

void fx_vibrato_volume_slide(const cell& c)
{
    vibrato_step(c.ch);
    volume_slide(c.ch, c.param);
}

// The depth is stored doubled: at digit 15 the sine moves the volume by up to 60.
void fx_tremolo(const cell& c)
{
    if (c.y != 0)
        pt_tremdepth[c.ch] = static_cast<std::int32_t>(2 * c.y);
    if (c.x != 0)
        pt_tremspeed[c.ch] = static_cast<std::int32_t>(c.x);
    tremolo_step(c.ch);
}

void fx_volume_slide(const cell& c) { volume_slide(c.ch, c.param); }

// Every y ticks from the row's first, which has played the note already; a cell without
// a note has nothing to retrigger.
void fx_retrigger(const cell& c)
{
    if (c.y != 0 && c.note < PT_NO_NOTE && pt_vbcount % c.y == 0)
        retrigger(c.ch, c.note);
}

// Silences what the device plays; pt_volume keeps its value, so the next volume change
// starts from where the note was.
void fx_note_cut(const cell& c)
{
    if (at_tick(c.y))
        sd_setvolume(0);
}

// The note sounds on its tick, and only then becomes the channel's note.
void fx_note_delay(const cell& c)
{
    if (c.note < PT_NO_NOTE && at_tick(c.y)) {
        pt_note[c.ch] = c.note;
        retrigger(c.ch, c.note);
    }
}

constexpr effect_slot EXTENDED_OTHER_TICKS[16] = {
    {PT_E_UNUSED_0, nothing},
    {PT_E_FINE_SLIDE_UP, nothing},     // the fine commands act on the first tick only
    {PT_E_FINE_SLIDE_DOWN, nothing},
    {PT_E_GLISSANDO, nothing},
    {PT_E_VIBRATO_WAVEFORM, nothing},
    {PT_E_SET_FINETUNE, nothing},
    {PT_E_PATTERN_LOOP, nothing},
    {PT_E_TREMOLO_WAVEFORM, nothing},
    {PT_E_COARSE_PANNING, nothing},
    {PT_E_RETRIGGER, fx_retrigger},
    {PT_E_FINE_VOLUME_UP, nothing},
    {PT_E_FINE_VOLUME_DOWN, nothing},
    {PT_E_NOTE_CUT, fx_note_cut},
    {PT_E_NOTE_DELAY, fx_note_delay},
    {PT_E_PATTERN_DELAY, nothing},
    {PT_E_UNUSED_F, nothing},
};
static_assert(in_command_order(EXTENDED_OTHER_TICKS));

void fx_extended_other(const cell& c) { EXTENDED_OTHER_TICKS[c.x].run(c); }

constexpr effect_slot OTHER_TICKS[16] = {
    {PT_ARPEGGIO, fx_arpeggio},
    {PT_SLIDE_UP, fx_slide_up},
    {PT_SLIDE_DOWN, fx_slide_down},
    {PT_TONE_PORTA, fx_tone_porta},
    {PT_VIBRATO, fx_vibrato},
    {PT_PORTA_VOLUME_SLIDE, fx_porta_volume_slide},
    {PT_VIBRATO_VOLUME_SLIDE, fx_vibrato_volume_slide},
    {PT_TREMOLO, fx_tremolo},
    {PT_SET_PANNING, nothing},
    {PT_SAMPLE_OFFSET, nothing},
    {PT_VOLUME_SLIDE, fx_volume_slide},
    {PT_POSITION_JUMP, nothing},
    {PT_SET_VOLUME, nothing},
    {PT_PATTERN_BREAK, nothing},
    {PT_EXTENDED, fx_extended_other},
    {PT_SET_SPEED, nothing},
};
static_assert(in_command_order(OTHER_TICKS));

void first_tick(int ch, const std::uint8_t* record)
{
    const cell c = read_cell(ch, record);
    take_sample(c);
    take_note(c);
    FIRST_TICK[c.command].run(c);
}

void other_tick(int ch, const std::uint8_t* record)
{
    const cell c = read_cell(ch, record);
    OTHER_TICKS[c.command].run(c);
}

// Moves to the next row; false when a pattern delay swallows this row start.
bool row_start()
{
    pt_vbcount = 0;
    bool delayed = false;
    for (std::uint32_t ch = 0; ch < pt_channels; ch++) {
        if (pt_delay[ch] > 0) {
            pt_delay[ch]--;
            delayed = true;
        }
    }
    if (delayed)
        return false;
    std::int32_t row = pt_rowcount.load(std::memory_order_relaxed) + 1;
    std::int32_t pos = pt_songpos.load(std::memory_order_relaxed);
    bool wrapped = row > 63;
    if (wrapped) {
        pos++;
        row = static_cast<std::int32_t>(pt_breakrow);
        pt_breakrow = 0;
    }
    // A jump whose row a later channel's pattern loop took back leaves its position
    // unwrapped (-1 to 254); like any other position outside the song it restarts.
    if (pos < 0 || pos >= pt_songlength)
        pos = static_cast<std::int32_t>(pt_restart);
    // Loops started on a row count already taken back by another channel's loop
    // can reach above the pattern's first row.
    if (row < 0)
        row = 0;
    pt_curpattern = pt_order[pos];
    pt_lineptr = pt_patterns[pt_curpattern] + static_cast<std::uint32_t>(row) * pt_channels * 4;
    pt_songpos.store(pos, std::memory_order_relaxed);
    pt_rowcount.store(row, std::memory_order_relaxed);
    pt_lastrowstart = {pt_lastrowstart.count + 1, pos, row, wrapped};
    return true;
}

// The pair as other threads read it: one word, so that no reader sees half a move. One
// atomic word needs no ordering: nothing else is read with it.
void publish_position()
{
    pt_position.store(pt_songpos.load(std::memory_order_relaxed) * 100 + pt_rowcount.load(std::memory_order_relaxed),
                      std::memory_order_relaxed);
}

// One tick; the position is published after it.
void play_tick()
{
    // Nothing is loaded before the first successful load, or after a failed one.
    if (pt_channels == 0 || (pt_speed == 0 && pt_lineptr == nullptr))
        return;
    if (pt_speed != 0) {
        pt_vbcount++;
        if (pt_vbcount >= pt_speed && !row_start())
            return;
    }
    for (std::uint32_t ch = 0; ch < pt_channels; ch++) {
        const std::uint8_t* cell = pt_lineptr + 4 * ch;
        sd_selectchannel(static_cast<std::int32_t>(ch));
        if (pt_vbcount == 0)
            first_tick(static_cast<int>(ch), cell);
        else
            other_tick(static_cast<int>(ch), cell);
    }
}

}  // namespace

void pt_set_position(std::int32_t songpos, std::int32_t row)
{
    pt_songpos.store(songpos, std::memory_order_relaxed);
    pt_rowcount.store(row, std::memory_order_relaxed);
    publish_position();
}

void pt_init()
{
    state_reset(pt_play_st.channels);
    pt_set_position(PT_SONGPOS_BEFORE_START, PT_ROW_BEFORE_START);
    // One short of the speed, so that the first tick starts row 0: the reproduced player's start
    // (MusicPosition.ReadsMinus37BeforeTheFirstTickAndZeroAfterAFailedLoad notices).
    pt_vbcount = 5;
    pt_speed = 6;
    pt_curpattern = 0;
    pt_breakrow = 0;
    pt_lastrowstart = {};
    pt_vibwave = pt_sine;
    pt_tremwave = pt_sine;
    for (int i = 0; i < 64; i++) {
        int r = demo_rand();
        pt_ramp[i] = static_cast<std::int16_t>(255 - 8 * i);
        // -256..254, lopsided: the reproduced player's random wave (Waveforms.SineRampSquareAndRandomFromRand notices).
        pt_random[i] = static_cast<std::int16_t>((r % 511) - 256);
    }
}

void pt_play_reset() { state_reset(pt_play_st); }

// The lock-free 32-bit atomics hold a plain 32-bit number, so their bytes copy as one.
static_assert(std::atomic<std::int32_t>::is_always_lock_free && sizeof(std::atomic<std::int32_t>) == 4);

void pt_play_regions(state_region region) { state_regions(pt_play_st, region); }

void pt_play()
{
    play_tick();
    publish_position();
}
