#!/usr/bin/env bash
# Installs the Debian packages the demo needs, builds it, generates its data and
# then either starts the demo in a window ("run"), runs every test ("test"), or builds
# the web page and serves it on http://127.0.0.1:8000 ("web").
# Meant for a Debian 12 machine, run as root from the repository's top folder.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  libsdl1.2-compat-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libfreetype-dev fonts-dejavu-core libssl-dev
  libx11-dev xvfb xdotool x11-utils openbox
  ffmpeg sox
  libopenmpt-dev libxmp-dev
  clang libclang-rt-14-dev python3
)
# The web page: Emscripten to build it, Chromium for its tests.
web_packages=(emscripten)
web_test_packages=(emscripten chromium)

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

build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j"$(nproc)"
}

# The page in build-web/site, with the data files of the native build's generator.
build_web() {
  cmake --preset default >/dev/null
  cmake --build --preset default -j"$(nproc)" --target data
  # Debian's Emscripten finds its JavaScript modules (acorn) only through NODE_PATH.
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  emcmake cmake -S web -B build-web -DDEMO_NATIVE_BUILD="$PWD/build" >/dev/null
  cmake --build build-web -j"$(nproc)"
}

# The page in headless Chromium, driven by the pinned playwright-core.
test_web() {
  command -v npm >/dev/null || { echo "setup: the web tests need Node.js with npm" >&2; exit 1; }
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error && node --test)
}

mode=${1:-run}
case "$mode" in
  test) install_missing "${packages[@]}" "${web_test_packages[@]}" ;;
  web) install_missing "${packages[@]}" "${web_packages[@]}" ;;
  *) install_missing "${packages[@]}" ;;
esac
case "$mode" in
  run)
    build default
    cd build
    exec ./demo -w
    ;;
  web)
    build_web
    echo "setup: serving the demo on http://127.0.0.1:8000/ (Ctrl-C stops the server)"
    exec python3 -m http.server 8000 --bind 127.0.0.1 --directory build-web/site
    ;;
  test)
    build default
    ctest --preset default
    build_web
    test_web
    # The module loader, replay routine and audio clock under libFuzzer for a minute.
    bash fuzz/run_fuzz.sh 60
    build asan
    ctest --preset asan
    ;;
  *)
    echo "usage: tools/setup.sh [run|test|web]" >&2
    exit 2
    ;;
esac
