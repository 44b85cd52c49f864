#!/usr/bin/env bash
# Installs the Debian packages the demo needs, builds it, generates its data and
# then either starts the demo in a window ("run": the demo and its data alone, without
# the tests and their libraries), runs every test ("test": everything), builds the web
# page and serves it on http://127.0.0.1:8000 ("web"), or makes the Debian package in
# build/packages and has lintian check it ("package").
# Meant for a Debian 13 or Debian 12 machine (a bare one as debootstrap makes it will do),
# run as root from the repository's top folder; it uses nothing that such a machine lacks.
# Packages go by Debian's version-free names, which follow each release's defaults.
set -euo pipefail
cd "$(dirname "$0")/.."

# What the demo and its data generator need to build: SDL 1.2, Xlib (full screen without
# a window manager), libpng, FreeType, the DejaVu fonts of the generated pictures (Serif
# Bold and Sans Bold are in -core, Serif Italic in -extra), and libcrypto for
# demo-capture's digests.
build_packages=(
  build-essential cmake pkg-config
  libsdl1.2-compat-dev libx11-dev libpng-dev libfreetype-dev libssl-dev
  fonts-dejavu-core fonts-dejavu-extra
)
# What the default preset builds besides: the test programs (GoogleTest) and the
# benchmarks (Google Benchmark, and libopenmpt and libxmp as the peers of the song
# benchmark). ffmpeg encodes demo-capture's video files.
dev_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  libopenmpt-dev libxmp-dev
  ffmpeg
)
# What makes and checks the Debian package: CPack's .deb wants dpkg-shlibdeps (dpkg-dev)
# and file; lintian checks it, with appstreamcli for its metainfo.
package_packages=(dpkg-dev fakeroot file lintian appstream)
# What the tests run: a virtual X server and a window manager with tools to drive and
# read them; sox; clang and its runtime for the fuzzer; python3 for the fuzzer's seeds
# and the web tests' server; the package checks (those above, and desktop-file-validate);
# brotli for the web bundle; a PulseAudio server and a PipeWire one (with WirePlumber and
# its PulseAudio server) of the test's own, whose sink's sound parec records, for the
# picture's timing against the sound heard.
test_packages=(
  xvfb openbox xdotool x11-utils
  pulseaudio pulseaudio-utils pipewire wireplumber pipewire-pulse
  sox
  clang libclang-rt-dev python3
  "${package_packages[@]}" desktop-file-utils
  brotli
)
# The web page: Debian's Emscripten builds it; python3 serves it.
web_packages=(emscripten python3 brotli)
# Its tests: Debian's Chromium driven from Node.js, whose npm fetches the pinned driver
# over HTTPS (hence the certificate authorities).
web_test_packages=(emscripten python3 brotli chromium firefox-esr ca-certificates)
install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# build PRESET [CONFIGURE-ARGS...]: configures and builds everything the preset builds.
build() {
  local preset=$1
  shift
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build --preset "$preset" -j"$(nproc)"
}

# The web bundle in build-web/dist, with the data files of the native build's generator
# and a poster captured by its demo-capture.
build_web() {
  cmake --preset default >/dev/null
  cmake --build --preset default -j"$(nproc)" --target data demo-capture
  # Debian's Emscripten finds its JavaScript modules (acorn) only through NODE_PATH.
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  emcmake cmake -S web -B build-web -DDEMO_NATIVE_BUILD="$PWD/build" -DDEMO_WERROR=ON >/dev/null
  cmake --build build-web -j"$(nproc)"
}

# The page in headless Chromium, driven by the driver pinned in tests/web/package-lock.json.
test_web() {
  command -v npm >/dev/null || { echo "setup: the web tests need Node.js with npm" >&2; exit 1; }
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error && node --test)
}

mode=${1:-run}
case "$mode" in
  run) install_missing "${build_packages[@]}" ;;
  web) install_missing "${build_packages[@]}" "${dev_packages[@]}" "${web_packages[@]}" ;;
  package) install_missing "${build_packages[@]}" "${package_packages[@]}" ;;
  test)
    install_missing "${build_packages[@]}" "${dev_packages[@]}" "${test_packages[@]}" "${web_test_packages[@]}"
    # Debian's Emscripten brings Debian's Node.js but not npm. A Node.js from elsewhere
    # that has its own npm is kept as it is; otherwise Debian's nodejs and npm.
    command -v npm >/dev/null || install_missing nodejs npm
    ;;
  *)
    echo "usage: tools/setup.sh [run|test|web|package]" >&2
    exit 2
    ;;
esac
case "$mode" in
  run)
    # The tests and the benchmarks off (the build folder remembers it until the test
    # command turns them on again), and only the demo and its data built.
    cmake --preset default -DBUILD_TESTING=OFF -DDEMO_BENCHMARKS=OFF >/dev/null
    cmake --build --preset default -j"$(nproc)" --target demo data
    cd build
    echo "setup: starting the demo (build/demo -w)"
    exec ./demo -w
    ;;
  package)
    cmake --preset default -DBUILD_TESTING=OFF -DDEMO_BENCHMARKS=OFF >/dev/null
    cmake --build --preset default -j"$(nproc)"
    rm -rf build/packages
    (cd build && cpack -G DEB -B packages >/dev/null)
    deb=$(ls build/packages/quendal_*.deb)
    echo "setup: made $deb; lintian says (nothing when it finds nothing):"
    lintian --fail-on error --display-info --tag-display-limit 0 "$deb"
    ;;
  web)
    build_web
    echo "setup: serving the demo on http://127.0.0.1:8000/ (Ctrl-C stops the server)"
    exec python3 -m http.server 8000 --bind 127.0.0.1 --directory build-web/dist
    ;;
  test)
    build default -DBUILD_TESTING=ON -DDEMO_BENCHMARKS=ON
    ctest --preset default
    build_web
    test_web
    # The module loader, replay routine and audio clock under libFuzzer for a minute.
    bash fuzz/run_fuzz.sh 60
    build asan
    ctest --preset asan
    ;;
esac
