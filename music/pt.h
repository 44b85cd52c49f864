// The module loader and the replay routine: the song, pattern and sample tables the
// loader fills from a module in memory, and the song and channel state the replay
// routine advances one tick at a time.
#pragma once
#include "layer.h"
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/state.h"

constexpr int PT_CHANNELS_MAX = 32;
constexpr int PT_SAMPLES = 32;             // sample numbers 0..31, 0 meaning none
constexpr int PT_NOTES = 85;               // note indices 0..84 in a period-table row
constexpr std::uint8_t PT_NO_NOTE = 84;    // note index of a cell without a note
constexpr std::int32_t PT_PERIOD_MIN = 27;
constexpr std::int32_t PT_PERIOD_MAX = 3628;
constexpr std::size_t PT_HEADER_SIZE = 1084;   // title, sample headers, orders, signature
// The largest module the format can describe: the header, 128 patterns of 64 rows of 32
// cells of 4 bytes, and 31 samples of 65535 words.
constexpr std::size_t PT_MODULE_MAX_BYTES = PT_HEADER_SIZE + 128 * 64 * PT_CHANNELS_MAX * 4 + 31 * 2 * 65535;

// Loader state, members of the loader's one state struct.
extern std::uint8_t*& pt_module;
extern std::uint32_t& pt_modpos;                       // read offset into pt_module
extern std::size_t& pt_modsize;                        // bytes of pt_module that hold the module
extern std::uint32_t (&pt_samplelength)[PT_SAMPLES];   // bytes
extern std::uint8_t (&pt_samplefinetune)[PT_SAMPLES];  // 0..15
extern std::uint32_t (&pt_samplevolume)[PT_SAMPLES];   // 0..64
extern std::uint32_t (&pt_loopstart)[PT_SAMPLES];      // bytes
extern std::uint32_t (&pt_looplength)[PT_SAMPLES];     // bytes
extern std::uint8_t& pt_songlength;
extern std::uint32_t& pt_restart;
extern std::uint8_t (&pt_order)[128];
extern char (&pt_modtype)[5];                          // signature and a NUL
extern std::uint32_t& pt_channels;                     // 2..32; 0 after a failed load
extern std::uint8_t& pt_maxpattern;
extern std::uint8_t* (&pt_patterns)[128];
extern const char*& pt_errorstr;

std::uint32_t pt_getbyte();
std::uint32_t pt_getword();   // big-endian
void pt_skip(std::uint32_t n);
// Rewrites the pt_channels x 64 cells at pattern into row records.
void pt_convertpattern(std::uint8_t* pattern);
// Note index 0..84 of an Amiga period on the finetune-0 scale.
std::uint8_t pt_noteindex(std::uint32_t period);
// Loads the module of size bytes at module, rewriting its patterns in place and
// announcing its samples to the sound device. Returns 1, or 0 with pt_errorstr set.
int pt_takemod(std::uint8_t* module, std::size_t size);
// pt_takemod for the music interface: true when the module was taken.
[[nodiscard]] inline bool pt_take_module(std::uint8_t* module, std::size_t size)
{
    return pt_takemod(module, size) != 0;
}
// The loader's state as at program start: no song.
void pt_load_reset();
// The loader's state as one region, for a snapshot of the show (the module block itself,
// rewritten once by the load and only read after, is not part of it).
void pt_load_regions(state_region region);

// Effect commands, the low nibble of a row record's third byte.
enum pt_command : std::uint8_t {
    PT_ARPEGGIO = 0x0,
    PT_SLIDE_UP = 0x1,
    PT_SLIDE_DOWN = 0x2,
    PT_TONE_PORTA = 0x3,
    PT_VIBRATO = 0x4,
    PT_PORTA_VOLUME_SLIDE = 0x5,
    PT_VIBRATO_VOLUME_SLIDE = 0x6,
    PT_TREMOLO = 0x7,
    PT_SET_PANNING = 0x8,
    PT_SAMPLE_OFFSET = 0x9,
    PT_VOLUME_SLIDE = 0xA,
    PT_POSITION_JUMP = 0xB,
    PT_SET_VOLUME = 0xC,
    PT_PATTERN_BREAK = 0xD,
    PT_EXTENDED = 0xE,   // the parameter's high digit picks a subcommand
    PT_SET_SPEED = 0xF,
};
// Subcommands of command E, by the parameter's high digit.
enum pt_extended : std::uint8_t {
    PT_E_UNUSED_0 = 0x0,
    PT_E_FINE_SLIDE_UP = 0x1,
    PT_E_FINE_SLIDE_DOWN = 0x2,
    PT_E_GLISSANDO = 0x3,
    PT_E_VIBRATO_WAVEFORM = 0x4,
    PT_E_SET_FINETUNE = 0x5,
    PT_E_PATTERN_LOOP = 0x6,
    PT_E_TREMOLO_WAVEFORM = 0x7,
    PT_E_COARSE_PANNING = 0x8,
    PT_E_RETRIGGER = 0x9,
    PT_E_FINE_VOLUME_UP = 0xA,
    PT_E_FINE_VOLUME_DOWN = 0xB,
    PT_E_NOTE_CUT = 0xC,
    PT_E_NOTE_DELAY = 0xD,
    PT_E_PATTERN_DELAY = 0xE,
    PT_E_UNUSED_F = 0xF,
};
// A note under a tone portamento is only the slide's target: it does not sound anew.
constexpr bool pt_is_tone_porta(std::uint32_t command)
{
    return command == PT_TONE_PORTA || command == PT_PORTA_VOLUME_SLIDE;
}

// Where pt_init puts the song: on the last row before the first order position, so that
// the first tick's row start enters order 0, row 0.
constexpr std::int32_t PT_SONGPOS_BEFORE_START = -1;
constexpr std::int32_t PT_ROW_BEFORE_START = 63;

// Replay state, members of the replay routine's one state struct. The position pair is the
// replay routine's own, changed one word after the other as a tick runs: another thread
// reads the position as pt_position, never as the pair.
extern std::atomic<std::int32_t>& pt_songpos;   // order position; -1 after pt_init
extern std::atomic<std::int32_t>& pt_rowcount;  // row 0..63; 63 after pt_init
// The position as one word, order position x 100 + row: published whole at the end of
// every tick and wherever the pair is set, so that a reader never sees a new order
// position with the old row (at 1563 -> 1600, 1663).
extern std::atomic<std::int32_t>& pt_position;
extern std::uint32_t& pt_vbcount;               // tick within the row
extern std::uint32_t& pt_speed;                 // ticks per row
// The latest row start of the replay routine, for tools that follow a song's course:
// how many row starts so far, the order position and row entered, and whether it left
// a pattern (for the next one, a jump's or a break's). Written by the thread that plays.
struct pt_rowstart_record {
    std::uint32_t count;
    std::int32_t pos;
    std::int32_t row;
    bool wrapped;
};
extern pt_rowstart_record& pt_lastrowstart;
extern std::uint32_t& pt_breakrow;              // row at which the next pattern starts
extern std::uint32_t& pt_curpattern;
extern std::uint8_t*& pt_lineptr;               // first cell of the current row

// Each channel's note and effect memory; pt_init clears it.
extern std::int32_t (&pt_cursample)[PT_CHANNELS_MAX];
extern std::int32_t (&pt_volume)[PT_CHANNELS_MAX];
extern std::int32_t (&pt_period)[PT_CHANNELS_MAX];
extern std::int32_t (&pt_noteperiod)[PT_CHANNELS_MAX];   // tone-portamento target
extern std::int32_t (&pt_note)[PT_CHANNELS_MAX];
extern std::int32_t (&pt_finetune)[PT_CHANNELS_MAX];
extern std::int32_t (&pt_panning)[PT_CHANNELS_MAX];
extern std::int32_t (&pt_portaspeed)[PT_CHANNELS_MAX];
extern std::int32_t (&pt_glissando)[PT_CHANNELS_MAX];
extern std::int32_t (&pt_vibpos)[PT_CHANNELS_MAX];
extern std::int32_t (&pt_vibspeed)[PT_CHANNELS_MAX];
extern std::int32_t (&pt_vibdepth)[PT_CHANNELS_MAX];
extern std::int32_t (&pt_trempos)[PT_CHANNELS_MAX];
extern std::int32_t (&pt_tremspeed)[PT_CHANNELS_MAX];
extern std::int32_t (&pt_tremdepth)[PT_CHANNELS_MAX];   // twice the effect's digit
extern std::int32_t (&pt_loopcount)[PT_CHANNELS_MAX];
extern std::int32_t (&pt_looprow)[PT_CHANNELS_MAX];
extern std::int32_t (&pt_delay)[PT_CHANNELS_MAX];

// Amiga periods by finetune row (0..7, then -8..-1) and note index: built when the
// program starts, only read after, so no part of the replay state.
extern std::uint16_t pt_periods[16][PT_NOTES];
// Finetune-0 periods of the note scale that cells are converted to, lowest note first.
extern const std::uint16_t pt_notescale[PT_NOTES];
extern const std::int16_t pt_sine[64];
extern std::int16_t (&pt_ramp)[64];     // built by pt_init
extern const std::int16_t pt_square[64];
extern std::int16_t (&pt_random)[64];   // built by pt_init
extern const std::int16_t* const pt_waveforms[4];   // sine, ramp, square, random
extern const std::int16_t*& pt_vibwave;
extern const std::int16_t*& pt_tremwave;
extern std::uint8_t (&pt_defaultpan)[PT_CHANNELS_MAX];   // sixteenths of the panning range

// Puts the player before the first row of the song.
void pt_init();
// Puts the song at order position songpos, row row, and publishes the pair.
void pt_set_position(std::int32_t songpos, std::int32_t row);
// The replay state as at program start, the default panning that songs rewrite
// included; draws no rand.
void pt_play_reset();
// The replay state as one region, for a snapshot of the show.
void pt_play_regions(state_region region);
// Plays one tick.
void pt_play();
