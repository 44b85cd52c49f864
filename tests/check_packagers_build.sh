#!/usr/bin/env bash
# A packager's build in a temporary folder: with BUILD_TESTING=OFF the configure step asks
# for nothing that only the tests or benchmarks need, and names the Debian package of each
# runtime build dependency it lacks; with Debian's own flags, a Release build and -Werror
# the demo builds.
#   tests/check_packagers_build.sh SOURCE_DIR
set -euo pipefail
src=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/packagers-build.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v dpkg-buildflags >/dev/null || fail "dpkg-buildflags is missing (apt-get install dpkg-dev)"

# No pkg-config module at all: the configure step lists the packages of the runtime
# libraries, and only those.
mkdir "$tmp/no-modules"
if PKG_CONFIG_LIBDIR=$tmp/no-modules cmake -S "$src" -B "$tmp/missing" -DBUILD_TESTING=OFF \
     >"$tmp/missing.log" 2>&1; then
  fail "configuring without any library succeeded"
fi
want="Missing build dependencies: apt-get install libsdl1.2-compat-dev libpng-dev libfreetype-dev libssl-dev"
got=$(tr -s ' \n' ' ' <"$tmp/missing.log" | grep -o 'Missing build dependencies: apt-get install [a-z0-9.+ -]*' |
      sed 's/ *$//') || true
[ "$got" = "$want" ] || { cat "$tmp/missing.log" >&2; fail "expected '$want', got '$got'"; }

# The packager's build: Debian's flags (fortify, stack protector, format checks), -O3.
eval "$(dpkg-buildflags --export=sh)"
cmake -S "$src" -B "$tmp/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DDEMO_WERROR=ON \
  >"$tmp/configure.log" 2>&1 || { cat "$tmp/configure.log" >&2; fail "configure"; }
for entry in GTest_DIR benchmark_DIR OPENMPT_FOUND XMP_FOUND; do
  ! grep -q "^$entry:" "$tmp/build/CMakeCache.txt" || fail "a packager's configure looked for $entry"
done
cmake --build "$tmp/build" --target demo -j2 >"$tmp/build.log" 2>&1 ||
  { tail -n 40 "$tmp/build.log" >&2; fail "building demo"; }
[ -x "$tmp/build/demo" ] || fail "no demo in the packager's build"
grep -q -- '-fstack-protector-strong' "$tmp/build/compile_commands.json" || fail "Debian's CXXFLAGS were not used"
echo "a packager's build configures with the runtime libraries only and builds demo"
