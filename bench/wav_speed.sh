#!/usr/bin/env bash
# Times modrender rendering the generated song to a WAV file beside xmp_render (libxmp)
# writing the same number of samples to a raw file, each as a whole process with its
# loading and writing, then prints bench_song's engine-only figures for the same song.
# Each is timed twice: writing a new file (the output of the run before removed first,
# untimed), and writing over the file the run before left. The second adds what the file
# system does to replace a file's contents: on ext4 (auto_da_alloc) a file renamed over
# another (modrender's complete-then-rename) or truncated and written again (xmp_render)
# has its blocks allocated and written back at once, so that the run also waits for the
# disk, by an amount the renderers do not set.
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
echo "writing into $tmp: $(stat -f -c %T "$tmp")"

mod="./modrender data/tehas2.mod $tmp/modrender.wav"
xmp="./xmp_render data/tehas2.mod $tmp/xmp.raw $samples"
outputs="$tmp/modrender.wav $tmp/xmp.raw"
if command -v hyperfine >/dev/null; then
  hyperfine -N --style basic --warmup 3 --runs "$runs" --prepare "rm -f $outputs" \
    --export-json "$tmp/new.json" "$mod" "$xmp"
  hyperfine -N --style basic --warmup 3 --runs "$runs" --export-json "$tmp/over.json" "$mod" "$xmp"
else
  echo "(hyperfine not installed: $runs alternating runs of each)"
fi

python3 - "$tmp" "$runs" "$mod" "$xmp" <<'PY'
import json, os, resource, statistics, subprocess, sys, time
tmp, runs, commands = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
outputs = [c.split()[2] for c in commands]

def timed(fresh):
    """Wall times and mean CPU time (user + system) of each command, in seconds."""
    path = os.path.join(tmp, 'new.json' if fresh else 'over.json')
    if os.path.exists(path):
        found = {r['command']: r for r in json.load(open(path))['results']}
        return ({c: found[c]['times'] for c in commands},
                {c: found[c]['user'] + found[c]['system'] for c in commands})
    wall = {c: [] for c in commands}
    cpu_runs = {c: [] for c in commands}
    for i in range(runs + 3):
        for c, out in zip(commands, outputs):
            if fresh and os.path.exists(out):
                os.unlink(out)
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.perf_counter()
            subprocess.run(c.split(), check=True)
            took = time.perf_counter() - start
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            if i >= 3:   # the first rounds warm the caches
                wall[c].append(took)
                cpu_runs[c].append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    return wall, {c: statistics.mean(cpu_runs[c]) for c in commands}

mod, xmp = commands
for fresh, title in ((True, 'into a new file'), (False, 'over the file of the run before')):
    wall, cpu = timed(fresh)
    print()
    print(f"{'whole process':14s} {'mean ms':>8s} {'median ms':>10s} {'min ms':>7s} {'CPU ms':>7s}   ({title})")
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
