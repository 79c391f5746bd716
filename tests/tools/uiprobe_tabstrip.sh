#!/usr/bin/env bash
# The screen tab strip from outside: which tab a point hits, a dragged tab,
# and the colours of the tabs and the strip.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
uiprobe="$1/corvant-uiprobe"
check() {
  [ "$2" = "$3" ] || { echo "$1: expected"; echo "$2"; echo "got"; echo "$3"; exit 1; }
}
out=$(kept "$uiprobe" tabstrip --screens A,B --hit 0 --hit 113 --hit 114 --hit 210 | grep '^hit')
check "hits" $'hit 0 0\nhit 113 0\nhit 114 1\nhit 210 -1' "$out"
out=$(kept "$uiprobe" tabstrip --screens A,B,C,D --previous 2 --do "drag 20,10 220,10")
check "drag" "current=2 previous=1" "$out"
out=$(kept "$uiprobe" tabstrip --screens A,B --disconnected --size 800x37 --pixel 20,10 --pixel 116,10 --pixel 300,30 | grep -v '^current')
check "colours" $'20,10 249,247,226\n116,10 233,229,202\n300,30 236,233,216' "$out"
echo ok
