#!/usr/bin/env bash
# Fails when a lower layer includes a higher one. The layers, top down: core, then
# effects beside music, music above sound. Each may include itself and what lies below
# it; the effects include neither SDL nor any other layer.
set -uo pipefail
root=${1:-$(dirname "$0")/..}
declare -A allowed=(
  [core]="core effects music sound"
  [effects]="effects"
  [music]="music sound"
  [sound]="sound"
)
bad=0
for layer in "${!allowed[@]}"; do
  for f in "$root/$layer"/*.cpp "$root/$layer"/*.h; do
    [ -e "$f" ] || continue
    while IFS= read -r line; do
      inc=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\)\/.*/\1/p' <<<"$line")
      [ -n "$inc" ] || continue
      case " ${allowed[$layer]} " in
        *" $inc "*) ;;
        *) echo "layering: ${f#"$root"/} includes $inc/: $line"; bad=1 ;;
      esac
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$f")
    if [ "$layer" = effects ] && grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<SDL' "$f"; then
      echo "layering: ${f#"$root"/} includes SDL"
      bad=1
    fi
  done
done
[ $bad -eq 0 ] && echo "layering: every include runs downward"
exit $bad
