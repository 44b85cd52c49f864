#!/usr/bin/env bash
# Builds the module fuzzer with clang (libFuzzer, AddressSanitizer, UBSan) into
# build-fuzz/ through CMake's fuzz preset, and runs it for a bounded time:
#   fuzz/run_fuzz.sh [SECONDS] [WORKERS] [CORPUS]   (defaults: 60, 1, build-fuzz/corpus)
# WORKERS fuzzing processes share CORPUS, which keeps what every run finds, so the next
# run starts from there. Seeds: a few small hand-made modules and, when the data has
# been built, the generated song cut down to the input size limit.
set -euo pipefail
seconds=${1:-60}
workers=${2:-1}
corpus=${3:-}
if [ -n "$corpus" ]; then
  mkdir -p "$corpus"
  corpus=$(cd "$corpus" && pwd)
fi
cd "$(dirname "$0")/.."
out=$PWD/build-fuzz
corpus=${corpus:-$out/corpus}
max_len=20480   # bytes; room for two 32-channel patterns, as in the jump seed
mkdir -p "$corpus" "$out/seeds" "$out/artifacts"

# The fuzzer is built by CMake's fuzz preset (clang++), from the music and sound libraries'
# own sources and flags plus libFuzzer's instrumentation: fuzz/fuzz.cmake.
cmake --preset fuzz >"$out/configure.log" || { cat "$out/configure.log"; exit 1; }
cmake --build --preset fuzz -j2

rm -f "$out"/seeds/*
python3 - "$out/seeds" "$max_len" build/data/tehas2.mod <<'PY'
import struct, sys, os
seeds_dir, max_len, song_path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def module(sig, channels, patterns, cells, samples, orders=None, songlen=None, restart=0):
    h = bytearray(1084)
    for n, (length, fine, vol, ls, ll) in samples.items():
        o = 20 + 30 * (n - 1)
        struct.pack_into('>HBBHH', h, o + 22, length // 2, fine, vol, ls // 2, ll // 2)
    orders = orders or list(range(patterns))
    h[950] = songlen if songlen is not None else len(orders)
    h[951] = restart
    h[952:952 + len(orders)] = bytes(orders)
    h[1080:1084] = sig
    pat = bytearray(patterns * 64 * channels * 4)
    for (p, row, ch, s, period, cmd, par) in cells:
        o = ((p * 64 + row) * channels + ch) * 4
        pat[o:o + 4] = bytes([(s & 0xF0) | (period >> 8), period & 255, ((s & 15) << 4) | cmd, par])
    data = b''.join(bytes((i * 37) & 255 for i in range(l)) for n, (l, *_) in sorted(samples.items()))
    return bytes(h) + bytes(pat) + data

def channels_of(sig):
    if sig[1:] == b'CHN':
        return sig[0] - 48
    if sig[2:] == b'CH':
        return int(sig[:2])
    return 8 if sig in (b'FLT8', b'OCTA') else 4

def cut_song(song, limit):
    """The song's two busiest patterns and the first bytes of each sample, within limit bytes."""
    h = bytearray(song[:1084])
    channels = channels_of(bytes(h[1080:1084]))
    size = channels * 256
    patterns = [song[1084 + p * size:1084 + (p + 1) * size] for p in range(max(h[952:1080]) + 1)]
    busiest = sorted(range(len(patterns)), key=lambda p: -sum(any(patterns[p][i:i + 4])
                                                               for i in range(0, size, 4)))[:2]
    lengths = [struct.unpack_from('>H', h, 20 + 30 * s + 22)[0] * 2 for s in range(31)]
    data, at = [], 1084 + len(patterns) * size
    for l in lengths:
        data.append(song[at:at + l])
        at += l
    room = (limit - 1084 - 2 * size) // max(1, sum(1 for l in lengths if l)) // 2 * 2
    for s in range(31):
        o = 20 + 30 * s + 22
        l = min(lengths[s], room)
        ls, ll = struct.unpack_from('>HH', h, o + 4)
        ls = min(ls * 2, l)
        ll = min(ll * 2, l - ls)
        struct.pack_into('>H', h, o, l // 2)
        struct.pack_into('>HH', h, o + 4, ls // 2, ll // 2)
        data[s] = data[s][:l]
    h[950] = 2
    h[952:1080] = bytes([0, 1] + [0] * 126)
    return bytes(h) + b''.join(patterns[p] for p in busiest) + b''.join(data)

effects = [(0, r, r % 4, 1 + r % 2, [428, 856, 113, 0][r % 4], r % 16, (r * 37) & 255) for r in range(64)]
seeds = {
  'effects_mk.mod': module(b'M.K.', 4, 2, effects, {1: (64, 3, 64, 8, 40), 2: (32, 15, 40, 0, 2)}),
  'loops_8ch.mod': module(b'OCTA', 8, 1, [(0, 0, 0, 1, 428, 14, 0x60), (0, 3, 0, 1, 428, 14, 0x63),
                                           (0, 5, 1, 1, 214, 14, 0xE3), (0, 9, 2, 1, 0, 13, 0x99)],
                          {1: (128, 0, 64, 100, 200)}),
  'speed0_2ch.mod': module(b'2CHN', 2, 1, [(0, 0, 0, 1, 428, 15, 0), (0, 0, 1, 2, 20, 0, 0xFF)],
                           {1: (16, 0, 64, 0, 16), 2: (2, 0, 64, 0, 0)}),
  'jump_32ch.mod': module(b'32CH', 32, 2, [(1, 0, 31, 31, 3424, 11, 200), (0, 1, 5, 7, 1000, 9, 255)],
                          {31: (1024, 8, 64, 1000, 2000), 7: (4, 0, 10, 2, 2)}, orders=[0, 1, 0], restart=126),
  # A jump whose row a later channel's loop takes back.
  'jumploop_4ch.mod': module(b'M.K.', 4, 1, [(0, 3, 0, 0, 0, 11, 0x81), (0, 3, 1, 0, 0, 14, 0x61)], {}),
  # A loop start read while another channel's loop holds the row count at -1.
  'looprow_4ch.mod': module(b'M.K.', 4, 1, [(0, 2, 1, 0, 0, 14, 0x61), (0, 5, 0, 0, 0, 14, 0x61),
                                            (0, 5, 1, 0, 0, 14, 0x60)], {}),
}
if os.path.exists(song_path):
    seeds['song_cut.mod'] = cut_song(open(song_path, 'rb').read(), max_len)
for name, data in seeds.items():
    assert len(data) <= max_len, name
    open(os.path.join(seeds_dir, name), 'wb').write(data)
PY

run=(-max_total_time="$seconds" -max_len="$max_len" -dict="$PWD/fuzz/module.dict" -print_final_stats=1
     -artifact_prefix="$out/artifacts/")
if [ "$workers" -le 1 ]; then
  "$out/fuzz_module" "${run[@]}" "$corpus" "$out/seeds"
else
  # Each worker logs to build-fuzz/fuzz-N.log, which libFuzzer also prints when the worker
  # ends; the totals are summed from the workers' final stats.
  rm -f "$out"/fuzz-*.log
  status=0
  (cd "$out" && exec "$out/fuzz_module" -jobs="$workers" -workers="$workers" \
     "${run[@]}" "$corpus" "$out/seeds") || status=$?
  for log in "$out"/fuzz-*.log; do
    echo "$(basename "$log"): $(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n1)"
  done
  cat "$out"/fuzz-*.log | awk '/^stat::number_of_executed_units:/ { runs += $2 }
                               /^stat::average_exec_per_sec:/ { rate += $2 }
                               END { printf "all workers: %d runs, %d exec/s\n", runs, rate }'
  exit "$status"
fi
