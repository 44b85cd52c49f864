#!/usr/bin/env bash
# Runs the layer check (tests/check_layers.sh) on the fixture trees beside this script:
# each tree but clean/ breaks the rule in one way and must fail, naming its one offending
# file; clean/ holds every allowed form and must pass. Fails on the first tree that does
# otherwise.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../check_layers.sh
declare -A offender=(
  [relative]="sound/bad.cpp includes music/"
  [angle]="sound/bad.cpp includes music/"
  [plain]="sound/bad.cpp includes music/"
  [effects_core]="effects/bad.cpp includes core/"
  [effects_music]="effects/bad.cpp includes music/"
  [effects_sdl]="effects/bad.cpp includes SDL"
  [base]="base/bad.cpp includes core/"
  [unguarded]="music/bare.h does not include its layer's guard"
  [circle]="core/ modules call each other in a circle: "
)
status=0
for tree in "$here"/trees/*/; do
  name=$(basename "$tree")
  out=$(bash "$check" "$tree" 2>&1); rc=$?
  if [ "$name" = clean ]; then
    [ $rc -eq 0 ] || { echo "FAIL clean: rejected ($rc): $out"; status=1; }
    continue
  fi
  if [ -z "${offender[$name]+x}" ]; then
    echo "FAIL $name: a fixture tree without an expected finding"; status=1; continue
  fi
  if [ $rc -ne 1 ] || ! grep -qF "layering: ${offender[$name]}" <<<"$out"; then
    echo "FAIL $name: expected exit 1 and \"${offender[$name]}\", got $rc: $out"; status=1
  else
    echo "ok $name: $out"
  fi
done
exit $status
