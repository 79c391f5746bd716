#!/usr/bin/env bash
# corvant-probe chart render: identical files for equal renders of every
# type, and no file for a missing folder or an unknown type. (What a render
# holds, its pixels, drawing calls and picture formats:
# probe_chart_render_pixels.sh.)
set -euo pipefail
source "$(dirname "$0")/lib/chart_render.sh" "$1"
source "$(dirname "$0")/lib/errors.sh"

for type in bars candles line pf renko kagi linebreak; do
  render --type "$type" --out "$work/a.png"
  render --type "$type" --out "$work/b.png"
  cmp -s "$work/a.png" "$work/b.png" || fail "$type: two renders differ"
done
render --type renko --settings 2,3,10,20,3 --out "$work/a.bmp"
render --type renko --settings 2,3,10,20,3 --out "$work/b.bmp"
cmp -s "$work/a.bmp" "$work/b.bmp" || fail "two BMP renders differ"

for ext in bmp jpg gif; do
  if ! fails_cleanly "$probe" chart render --bars "$work/bars.csv" --type candles --width 64 --height 64 --out "$work/missing/chart.$ext"; then fail "$ext: a missing folder was written"; fi
  [ ! -e "$work/missing" ] || fail "$ext: the folder appeared"
done
if ! fails_cleanly "$probe" chart render --bars "$work/bars.csv" --type heikin --width 9 --height 9 --out "$work/x.png"; then
  fail "an unknown type was drawn"
fi
[ ! -e "$work/x.png" ] || fail "an unknown type wrote a file"
echo ok
