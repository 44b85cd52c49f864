#!/usr/bin/env bash
# The same show whatever compiles it: the show's digest program (tests/digest/), built
# from the layer libraries with GCC and with Clang, each at -O0 and at -O2, in temporary
# folders, prints for the reference build's data and glyph picture the digests of frames
# and sound that the reference build's demo-capture --hash prints. A missing compiler fails.
#   tests/check_compilers.sh SOURCE_DIR REFERENCE_BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
reference=$(cd "$2" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/compilers.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for compiler in g++ clang++; do
  command -v $compiler >/dev/null || fail "$compiler is missing (apt-get install g++ clang)"
done
[ -x "$reference/demo-capture" ] && [ -d "$reference/data" ] ||
  fail "no demo-capture or data/ in $reference (cmake --build --preset default)"

# Every show reads the reference build's data/, below the folder it runs in.
unset QUENDAL_DATA
cd "$reference"
want=$(./demo-capture --hash) || fail "the reference build's demo-capture --hash"
echo "$reference: $want"
status=0
for compiler in g++ clang++; do
  for level in -O0 -O2; do
    build=$tmp/$compiler$level
    # No build type: the level alone chooses the optimisation, beside the project's own flags.
    cmake -S "$src/tests/digest" -B "$build" -DCMAKE_CXX_COMPILER=$compiler -DCMAKE_BUILD_TYPE= \
      -DCMAKE_CXX_FLAGS=$level -DDEMO_WERROR=ON -DDEMO_NATIVE_BUILD="$reference" \
      >"$build.log" 2>&1 || { cat "$build.log" >&2; fail "configuring with $compiler $level"; }
    cmake --build "$build" -j2 >>"$build.log" 2>&1 ||
      { tail -n 40 "$build.log" >&2; fail "building with $compiler $level"; }
    got=$("$build/show_digest") || fail "the show built with $compiler $level"
    echo "$compiler $level: $got"
    if [ "$got" != "$want" ]; then
      echo "FAIL: the show built with $compiler $level differs from $reference's" >&2
      status=1
    fi
    rm -rf "$build"
  done
done
exit $status
