#!/usr/bin/env bash
# Times modrender rendering the generated song to a WAV file beside xmp_render (libxmp)
# writing the same number of samples to a raw file, each as a whole process with its
# loading and writing, then prints bench_song's engine-only figures for the same song.
# Usage: bench/wav_speed.sh [BUILD_DIR] [RUNS]   (defaults: build, 20)
# Needs modrender, xmp_render and bench_song built and the data generated in BUILD_DIR.
# Uses hyperfine when installed, otherwise times the runs itself, alternating the two.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-20}
cd "$build"
for f in modrender xmp_render bench_song data/tehas2.mod; do
  if [ ! -e "$f" ]; then
    echo "wav_speed: $build/$f is missing; build modrender, xmp_render, bench_song and data" >&2
    exit 1
  fi
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

./modrender data/tehas2.mod "$tmp/song.wav"
samples=$(( ($(stat -c %s "$tmp/song.wav") - 44) / 2 ))
read -r load1 load5 _ < /proc/loadavg
echo "song: $samples samples; $(nproc) cores, load average $load1 (1 min) $load5 (5 min)"

mod="./modrender data/tehas2.mod $tmp/modrender.wav"
xmp="./xmp_render data/tehas2.mod $tmp/xmp.raw $samples"
if command -v hyperfine >/dev/null; then
  hyperfine -N --style basic --warmup 3 --runs "$runs" --export-json "$tmp/times.json" "$mod" "$xmp"
else
  echo "(hyperfine not installed: $runs alternating runs of each)"
fi

python3 - "$tmp/times.json" "$runs" "$mod" "$xmp" <<'PY'
import json, os, resource, statistics, subprocess, sys, time
path, runs, commands = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
if os.path.exists(path):
    found = {r['command']: r for r in json.load(open(path))['results']}
    wall = {c: found[c]['times'] for c in commands}
    cpu = {c: found[c]['user'] + found[c]['system'] for c in commands}
else:
    wall = {c: [] for c in commands}
    cpu_runs = {c: [] for c in commands}
    for i in range(runs + 3):
        for c in commands:
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.perf_counter()
            subprocess.run(c.split(), check=True)
            took = time.perf_counter() - start
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            if i >= 3:   # the first rounds warm the caches
                wall[c].append(took)
                cpu_runs[c].append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    cpu = {c: statistics.mean(cpu_runs[c]) for c in commands}
mod, xmp = commands
print()
print(f"{'whole process':14s} {'mean ms':>8s} {'median ms':>10s} {'min ms':>7s} {'CPU ms':>7s}")
for name, c in (('modrender', mod), ('xmp_render', xmp)):
    w = wall[c]
    print(f"{name:14s} {1000 * statistics.mean(w):8.1f} {1000 * statistics.median(w):10.1f} "
          f"{1000 * min(w):7.1f} {1000 * cpu[c]:7.1f}")
print("modrender is faster than xmp_render by: "
      f"{statistics.mean(wall[xmp]) / statistics.mean(wall[mod]):.2f}x (mean), "
      f"{statistics.median(wall[xmp]) / statistics.median(wall[mod]):.2f}x (median), "
      f"{min(wall[xmp]) / min(wall[mod]):.2f}x (min), "
      f"{cpu[xmp] / cpu[mod]:.2f}x (CPU time, user + system)")
PY

echo
echo "engine only (bench_song: loading and rendering in memory, no process, no file):"
./bench_song --benchmark_filter='BM_demo_player|BM_libxmp'
