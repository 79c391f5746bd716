#!/usr/bin/env bash
# corvant-probe chart render: identical files for equal renders of every
# type, the printed page in black and white only, the exported picture with
# its band and watermark, the drawing calls of the recording, and the JPEG
# and GIF writers behind --out.
set -euo pipefail
probe="$1/corvant-probe"
export CORVANT_HOME=$(mktemp -d)
work="$CORVANT_HOME"
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

python3 - "$work/bars.csv" <<'PY'
import math, sys
with open(sys.argv[1], "w") as f:
    f.write("time,open,high,low,close\n")
    p = 1.3
    for i in range(300):
        c = p + 0.0015 * math.sin(i / 7) + 0.0004 * math.cos(i * 1.3)
        f.write(f"{1230768000 + 3600 * i},{p:.4f},{max(p, c) + 0.0006:.4f},{min(p, c) - 0.0005:.4f},{c:.4f}\n")
        p = c
PY
render() { "$probe" chart render --bars "$work/bars.csv" --width 640 --height 400 "$@" 2> "$work/err" || { cat "$work/err"; return 1; }; }

for type in bars candles line pf renko kagi linebreak; do
  render --type "$type" --out "$work/a.png"
  render --type "$type" --out "$work/b.png"
  cmp -s "$work/a.png" "$work/b.png" || fail "$type: two renders differ"
done
render --type renko --settings 2,3,10,20,3 --out "$work/a.bmp"
render --type renko --settings 2,3,10,20,3 --out "$work/b.bmp"
cmp -s "$work/a.bmp" "$work/b.bmp" || fail "two BMP renders differ"

# R,G,B triples of a 24-bit BMP, and its size.
cat > "$work/bmp.py" <<'PY'
import struct, sys
d = open(sys.argv[2], "rb").read()
off, = struct.unpack_from("<I", d, 10)
w, h = struct.unpack_from("<ii", d, 18)
row = (w * 3 + 3) // 4 * 4
px = []  # top row first
for y in range(h):
    r = d[off + (h - 1 - y) * row: off + (h - 1 - y) * row + 3 * w]
    px.extend(zip(r[2::3], r[1::3], r[0::3]))
what = sys.argv[1]
if what == "colours":
    print(len(set(px)), " ".join(sorted({"%d,%d,%d" % c for c in px})[:4]))
elif what == "size":
    print(w, h)
elif what == "band-red":
    print(px[:16 * w].count((255, 0, 0)))
elif what == "count":
    print(px.count(tuple(int(v) for v in sys.argv[3].split(","))))
PY
bmp() { python3 "$work/bmp.py" "$@"; }

render --type candles --print --out "$work/print.bmp"
[ "$(bmp colours "$work/print.bmp")" = "2 0,0,0 255,255,255" ] || fail "print: $(bmp colours "$work/print.bmp")"

render --type candles --export --watermark www.example.com --out "$work/export.bmp"
[ "$(bmp size "$work/export.bmp")" = "640 416" ] || fail "export size: $(bmp size "$work/export.bmp")"
[ "$(bmp band-red "$work/export.bmp")" -gt 20 ] || fail "export: no red text in the band"

printf '<?xml version="1.0" encoding="windows-1251"?>\r\n<GraphColorScheme name="x"><Background R="0" G="0" B="0"/><RulerText R="255" G="255" B="255"/></GraphColorScheme>' \
  > "$work/dark.xml"
"$probe" chart scheme save dark "$work/dark.xml" > /dev/null
render --type candles --scheme dark --export --watermark www.example.com --out "$work/dark.bmp"
[ "$(bmp count "$work/dark.bmp" 48,48,48)" -gt 1000 ] || fail "dark scheme: no 48,48,48 watermark"
render --type candles --scheme dark --out "$work/plain.bmp"
[ "$(bmp count "$work/plain.bmp" 48,48,48)" = 0 ] || fail "a plain render has a watermark"

# Recordings: short horizontal lines of the chart pen are bar ticks; small
# chart-coloured rectangles are candle bodies; Kagi lines come thin and thick.
cat > "$work/rec.py" <<'PY'
import sys
what, path = sys.argv[1], sys.argv[2]
pen, prev, segs, out = None, None, [], set()
for line in open(path, encoding="utf-8"):
    w = line.split()
    if not w: continue
    if w[0] == "SelectPen":
        pen = (int(w[2]), w[3])
        if what == "pens" and w[3] == "#fcac01": out.add(int(w[2]))
    elif w[0] == "LineTo" and prev and prev[0] == "MoveTo" and pen and pen[1] == "#fcac01":
        segs.append((int(prev[1]), int(prev[2]), int(w[1]), int(w[2])))
    elif w[0] == "Rectangle" and what == "bodies" and pen and pen[1] == "#fcac01":
        out.add(int(w[3]) - int(w[1]))
    prev = w
if what == "ticks":
    # A bar is its high-low line, then the open and the close tick.
    for i, (x1, y1, x2, y2) in enumerate(segs[:-2]):
        if x1 == x2 and y1 != y2:
            out.update(abs(s[2] - s[0]) for s in segs[i + 1:i + 3] if s[1] == s[3])
print(" ".join(str(v) for v in sorted(out)))
PY
rec() { python3 "$work/rec.py" "$@"; }
for case in "3:0" "10:4" "20:4"; do
  render --type bars --ppb "${case%%:*}" --out "$work/bars.txt"
  [ "$(rec ticks "$work/bars.txt")" = "${case#*:}" ] || fail "bars at ${case%%:*} px: ticks $(rec ticks "$work/bars.txt")"
done
render --type candles --ppb 2 --out "$work/candles.txt"
[ "$(rec bodies "$work/candles.txt")" = "3" ] || fail "candles at 2 px: bodies $(rec bodies "$work/candles.txt")"
render --type kagi --settings 6,3,40,20,3 --out "$work/kagi.txt"
[ "$(rec pens "$work/kagi.txt")" = "1 3" ] || fail "kagi pens: $(rec pens "$work/kagi.txt")"

# JPEG and GIF through the picture writers.
render --type candles --out "$work/chart.jpg"
render --type candles --out "$work/chart.gif"
python3 - "$work/chart.jpg" "$work/chart.gif" <<'PY' || exit 1
import struct, sys
j = open(sys.argv[1], "rb").read()
assert j[:2] == b"\xff\xd8", "not a JPEG"
i = 2
while j[i + 1] != 0xC0:
    assert j[i + 1] not in (0xC1, 0xC2), "not baseline"
    i += 2 + struct.unpack_from(">H", j, i + 2)[0]
h, w = struct.unpack_from(">HH", j, i + 5)
assert (w, h) == (640, 400), (w, h)
g = open(sys.argv[2], "rb").read()
assert g[:3] == b"GIF" and struct.unpack_from("<HH", g, 6) == (640, 400), g[:10]
PY
for ext in bmp jpg gif; do
  if "$probe" chart render --bars "$work/bars.csv" --type candles --width 64 --height 64 --out "$work/missing/chart.$ext" 2> /dev/null; then fail "$ext: a missing folder was written"; fi
  [ ! -e "$work/missing" ] || fail "$ext: the folder appeared"
done
if "$probe" chart render --bars "$work/bars.csv" --type heikin --width 9 --height 9 --out "$work/x.png" 2> /dev/null; then
  fail "an unknown type was drawn"
fi
[ ! -e "$work/x.png" ] || fail "an unknown type wrote a file"
echo ok
