#!/usr/bin/env bash
# Fails when a lower layer includes a higher one, a layer header lacks its guard, or core
# modules call each other in a circle (a module: core/NAME.h and core/NAME.cpp; it calls
# what it includes), directly or through others.
# The layers, top down: core, then effects beside music, music above sound, and base
# below them all. Each may include itself and what lies below it; the effects and base
# include no SDL, and the effects no other layer but base. An include names a layer in
# any of its forms: relative ("../music/pt.h", found next to the including file), plain
# ("music/pt.h") or angle (<music/pt.h>), both found from the top folder.
#   tests/check_layers.sh [TOP]   (default: the source tree holding this script)
set -uo pipefail
root=${1:-$(dirname "$0")/..}
declare -A allowed=(
  [core]="core effects music sound base"
  [effects]="effects base"
  [music]="music sound base"
  [sound]="sound base"
  [base]="base"
)
# included_layer DIR TARGET QUOTE: the layer an include of TARGET from a file in the
# layer folder DIR lands in (empty outside the layers). QUOTE is " or <.
included_layer() {
  local dir=$1 target=$2 quote=$3 path
  if [ "$quote" = '"' ] && [[ $target == ./* || $target == ../* || $target != */* ]]; then
    path=$(realpath -m "$root/$dir/$target")   # next to the including file
  else
    path=$(realpath -m "$root/$target")        # from the top folder
  fi
  local top; top=$(realpath -m "$root")
  case $path in
    "$top"/*/*) path=${path#"$top"/}; path=${path%%/*} ;;
    *) return ;;
  esac
  [ -n "${allowed[$path]+x}" ] && echo "$path"
}
bad=0
for layer in "${!allowed[@]}"; do
  for f in "$root/$layer"/*.cpp "$root/$layer"/*.h; do
    [ -e "$f" ] || continue
    name=${f#"$root"/}
    while IFS= read -r line; do
      quote=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\(["<]\).*/\1/p' <<<"$line")
      target=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]\([^">]*\)[">].*/\1/p' <<<"$line")
      [ -n "$target" ] || continue
      if { [ "$layer" = effects ] || [ "$layer" = base ]; } && [[ $target =~ (^|/)SDL[^/]*\.h$ ]]; then
        echo "layering: $name includes SDL: $line"
        bad=1
        continue
      fi
      inc=$(included_layer "$layer" "$target" "$quote")
      [ -n "$inc" ] || continue
      case " ${allowed[$layer]} " in
        *" $inc "*) ;;
        *) echo "layering: $name includes $inc/: $line"; bad=1 ;;
      esac
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$f")
    # The compiler's half of the rule: each header includes its layer's guard.
    case $f in
      */layer.h|*/no_sdl.h|*.cpp) ;;
      *) if ! grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"layer\.h"' "$f"; then
           echo "layering: $name does not include its layer's guard \"layer.h\""
           bad=1
         fi ;;
    esac
  done
done
# The core's modules and the core modules each includes, one "FROM TO" line each.
core_edges() {
  local top f name inc quote target path
  top=$(realpath -m "$root")
  for f in "$root"/core/*.cpp "$root"/core/*.h; do
    [ -e "$f" ] || continue
    name=$(basename "$f"); name=${name%.*}
    [ "$name" = layer ] && continue
    echo "$name $name"
    while IFS= read -r line; do
      quote=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\(["<]\).*/\1/p' <<<"$line")
      target=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]\([^">]*\)[">].*/\1/p' <<<"$line")
      if [ "$quote" = '"' ] && [[ $target == ./* || $target == ../* || $target != */* ]]; then
        path=$(realpath -m "$root/core/$target")
      else
        path=$(realpath -m "$top/$target")
      fi
      case $path in
        "$top"/core/*.h) inc=$(basename "$path" .h) ;;
        *) continue ;;
      esac
      [ "$inc" = layer ] || [ "$inc" = "$name" ] || echo "$name $inc"
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$f")
  done
}
loop=$(core_edges | tsort 2>&1 >/dev/null | sed -n 's/^tsort: \([a-z_0-9]*\)$/\1/p' | tr '\n' ' ')
if [ -n "$loop" ]; then
  echo "layering: core/ modules call each other in a circle: ${loop% }"
  bad=1
fi
[ $bad -eq 0 ] && echo "layering: every include runs downward, and no core module comes back to itself"
exit $bad
