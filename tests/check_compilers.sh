#!/usr/bin/env bash
# The same show whatever builds it: the show built with GCC and with Clang, each at -O0
# and at -O2, in temporary folders (demo-capture with its own glyph picture, and the data
# from its own generator) digests to what the reference build's demo-capture --hash
# prints, frames and sound. A missing compiler fails.
#   tests/check_compilers.sh SOURCE_DIR REFERENCE_BUILD_DIR
set -euo pipefail
src=$1
reference=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/compilers.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for compiler in g++ clang++; do
  command -v $compiler >/dev/null || fail "$compiler is missing (apt-get install g++ clang)"
done
[ -x "$reference/demo-capture" ] && [ -d "$reference/data" ] ||
  fail "no demo-capture or data/ in $reference (cmake --build --preset default)"

# Each build reads the data its own generator wrote, below its folder.
unset QUENDAL_DATA
want=$(cd "$reference" && ./demo-capture --hash) || fail "the reference build's demo-capture --hash"
echo "$reference: $want"
status=0
for compiler in g++ clang++; do
  for level in -O0 -O2; do
    build=$tmp/$compiler$level
    # No build type: the level alone chooses the optimisation, beside the project's own flags.
    cmake -S "$src" -B "$build" -DCMAKE_CXX_COMPILER=$compiler -DCMAKE_BUILD_TYPE= \
      -DCMAKE_CXX_FLAGS=$level -DBUILD_TESTING=OFF -DDEMO_BENCHMARKS=OFF -DDEMO_WERROR=ON \
      >"$build.log" 2>&1 || { cat "$build.log" >&2; fail "configuring with $compiler $level"; }
    cmake --build "$build" --target demo-capture data -j2 >>"$build.log" 2>&1 ||
      { tail -n 40 "$build.log" >&2; fail "building with $compiler $level"; }
    got=$(cd "$build" && ./demo-capture --hash) || fail "demo-capture --hash built with $compiler $level"
    echo "$compiler $level: $got"
    if [ "$got" != "$want" ]; then
      echo "FAIL: the show built with $compiler $level differs from $reference's" >&2
      status=1
    fi
    rm -rf "$build"
  done
done
exit $status
