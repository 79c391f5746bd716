#!/usr/bin/env bash
# On a screen of 1280 x 1024 at QT_SCALE_FACTOR 2 and 1.5: a table and a
# chart are drawn at the screen's pixels (their pictures as large as the
# windows in device pixels, and finer than their pixels made larger: a
# picture drawn at half the resolution and doubled repeats every column
# once, at 1.5 one column in three); the order window and the other
# dialogs stand inside the screen's free area.
set -euo pipefail
source "$(dirname "$0")/lib/dealer_uiprobe.sh" "$1"
lib="$(cd "$(dirname "$0")/lib" && pwd)"
cp "$CORVANT_TEST_DATA_DIR/trading/views/ii.xml" "$CORVANT_HOME/"
printf '{"screens":[{"name":"s","x":0,"y":0,"width":1280,"height":1024,"logicalDpi":96,"logicalBaseDpi":96}]}' \
  > "$work/screen.json"
export QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json"

# fine PNG RATIO W H LEFT TOP RIGHT BOTTOM: the picture is W x H at the
# ratio, and within the part given (in the window's own pixels) the
# columns differ from their right neighbours at every place of the
# ratio's period: none is a copy of the one before.
fine() {
  python3 - "$@" "$lib" <<'PY' || fail "$1 at $2: not drawn at the screen's pixels"
import sys
sys.path.insert(0, sys.argv[9])
from png_rows import rows
path, ratio = sys.argv[1], float(sys.argv[2])
w, h, left, top, right, bottom = (int(v) for v in sys.argv[3:9])
width, height, lines, bpp = rows(path)
want = (round(w * ratio), round(h * ratio))
if (width, height) != want:
    sys.exit(print(f"{path}: {width}x{height}, not {want[0]}x{want[1]}"))
period = 2 if ratio == 2 else 3
counts = [0] * period
for y in range(int(top * ratio), int(bottom * ratio)):
    line = lines[y]
    for x in range(int(left * ratio), int(right * ratio) - 1):
        if line[x * bpp:x * bpp + 3] != line[(x + 1) * bpp:(x + 2) * bpp]:
            counts[x % period] += 1
print(path, ratio, counts)
sys.exit(0 if min(counts) >= 20 else 1)
PY
}

bars="$CORVANT_TEST_DATA_DIR/chart/graph/hourly.csv"
for ratio in 2 1.5; do
  export QT_SCALE_FACTOR=$ratio
  kept "$uiprobe" grid --rows 12 --cols 4 --size 300x200 --png "$work/grid.png" > /dev/null
  fine "$work/grid.png" "$ratio" 300 200 0 0 240 180
  kept "$uiprobe" view --type 2 --instrument 1 --period 60 --feed "$bars" --size 400x300 --png "$work/chart.png" > /dev/null
  # Below the caption bar (Qt's own drawing), the graph with its rulers.
  fine "$work/chart.png" "$ratio" 400 300 0 30 400 300
done

# inside OUTPUT: each window placed stands inside its screen's free area.
inside() {
  local line n=0
  while read -r line; do
    [[ "$line" =~ ^place\ (-?[0-9]+),(-?[0-9]+)\ ([0-9]+)x([0-9]+)\ on\ (-?[0-9]+),(-?[0-9]+)\ ([0-9]+)x([0-9]+)\ ratio ]] || continue
    local x=${BASH_REMATCH[1]} y=${BASH_REMATCH[2]} w=${BASH_REMATCH[3]} h=${BASH_REMATCH[4]}
    local fx=${BASH_REMATCH[5]} fy=${BASH_REMATCH[6]} fw=${BASH_REMATCH[7]} fh=${BASH_REMATCH[8]}
    [ "$x" -ge "$fx" ] && [ "$y" -ge "$fy" ] && [ $((x + w)) -le $((fx + fw)) ] && [ $((y + h)) -le $((fy + fh)) ] ||
      fail "outside its screen: $line"
    n=$((n + 1))
  done <<<"$1"
  [ "$n" -gt 0 ] || fail "nothing placed: $1"
}

cat > "$work/data.dealer" <<'DATA'
account 1001 s3cr3t number=123456 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=1000
balance 1001 100000
DATA
start_dealer "$work/data.dealer"
export QT_SCALE_FACTOR=2
out=$(kept "$uiprobe" order-dialog --port "$port" --login 1001 --password s3cr3t --instrument 1 --do place)
expect "ratio" "$out" 'ratio 2$'
inside "$out"
# Tab still reaches every control of the order window, scrolled or not.
out=$(kept "$uiprobe" order-dialog --port "$port" --login 1001 --password s3cr3t --instrument 1 --do tab-order)
expect "tabs" "$out" '^tab order: ok Dlg_Order'
for d in filter login chart-data reg-personal quote-export; do
  inside "$(kept "$uiprobe" dialog $d --do place)"
done
echo ok
