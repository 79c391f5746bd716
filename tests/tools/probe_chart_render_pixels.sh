#!/usr/bin/env bash
# corvant-probe chart render, what a render holds: the printed page in black
# and white only, the exported picture with its band and watermark (and no
# watermark on a plain render), and the drawing calls of the recording (bar
# ticks, candle bodies, Kagi pens), and the JPEG and GIF writers behind
# --out. Every file is rendered first, then read in one pass.
set -euo pipefail
source "$(dirname "$0")/lib/chart_render.sh" "$1"

render --type candles --print --out "$work/print.bmp"
render --type candles --export --watermark www.example.com --out "$work/export.bmp"
printf '<?xml version="1.0" encoding="windows-1251"?>\r\n<GraphColorScheme name="x"><Background R="0" G="0" B="0"/><RulerText R="255" G="255" B="255"/></GraphColorScheme>' \
  > "$work/dark.xml"
"$probe" chart scheme save dark "$work/dark.xml" > /dev/null
render --type candles --scheme dark --export --watermark www.example.com --out "$work/dark.bmp"
render --type candles --scheme dark --out "$work/plain.bmp"
for ppb in 3 10 20; do render --type bars --ppb "$ppb" --out "$work/bars$ppb.txt"; done
render --type candles --ppb 2 --out "$work/candles.txt"
render --type kagi --settings 6,3,40,20,3 --out "$work/kagi.txt"
render --type candles --out "$work/chart.jpg"
render --type candles --out "$work/chart.gif"

# One line per figure: NAME VALUE. BMPs: their colours, size, red pixels in
# the top band, pixels of one colour. Recordings: short horizontal lines of
# the chart pen are bar ticks; small chart-coloured rectangles are candle
# bodies; Kagi lines come thin and thick. JPEG (baseline) and GIF: the size
# in their headers.
python3 - "$work" > "$work/figures" <<'PY'
import struct, sys
work = sys.argv[1]

def pixels(name):
    d = open(f"{work}/{name}", "rb").read()
    off, = struct.unpack_from("<I", d, 10)
    w, h = struct.unpack_from("<ii", d, 18)
    row = (w * 3 + 3) // 4 * 4
    px = []  # top row first
    for y in range(h):
        r = d[off + (h - 1 - y) * row: off + (h - 1 - y) * row + 3 * w]
        px.extend(zip(r[2::3], r[1::3], r[0::3]))
    return w, h, px

def recording(what, name):
    pen, prev, segs, out = None, None, [], set()
    for line in open(f"{work}/{name}", encoding="utf-8"):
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
    return " ".join(str(v) for v in sorted(out))

_, _, px = pixels("print.bmp")
print("print-colours", len(set(px)), " ".join(sorted({"%d,%d,%d" % c for c in px})[:4]))
w, h, px = pixels("export.bmp")
print("export-size", w, h)
print("export-band-red", px[:16 * w].count((255, 0, 0)))
print("dark-watermark", pixels("dark.bmp")[2].count((48, 48, 48)))
print("plain-watermark", pixels("plain.bmp")[2].count((48, 48, 48)))
for ppb in (3, 10, 20):
    print(f"bars{ppb}-ticks", recording("ticks", f"bars{ppb}.txt"))
print("candles2-bodies", recording("bodies", "candles.txt"))
print("kagi-pens", recording("pens", "kagi.txt"))

j = open(f"{work}/chart.jpg", "rb").read()
size = "not a JPEG"
if j[:2] == b"\xff\xd8":
    i = 2
    while i + 4 <= len(j) and j[i + 1] not in (0xC0, 0xC1, 0xC2):
        i += 2 + struct.unpack_from(">H", j, i + 2)[0]
    if i + 9 > len(j): size = "no frame"
    elif j[i + 1] != 0xC0: size = "not baseline"
    else: size = "%d %d" % struct.unpack_from(">HH", j, i + 5)[::-1]
print("jpeg-size", size)
g = open(f"{work}/chart.gif", "rb").read()
print("gif-size", "%d %d" % struct.unpack_from("<HH", g, 6) if g[:3] == b"GIF" else "not a GIF")
PY
figure() { sed -n "s/^$1 //p" "$work/figures"; }

[ "$(figure print-colours)" = "2 0,0,0 255,255,255" ] || fail "print: $(figure print-colours)"
[ "$(figure export-size)" = "640 416" ] || fail "export size: $(figure export-size)"
[ "$(figure export-band-red)" -gt 20 ] || fail "export: no red text in the band"
[ "$(figure dark-watermark)" -gt 1000 ] || fail "dark scheme: no 48,48,48 watermark"
[ "$(figure plain-watermark)" = 0 ] || fail "a plain render has a watermark"
for case in "3:0" "10:4" "20:4"; do
  [ "$(figure "bars${case%%:*}-ticks")" = "${case#*:}" ] || fail "bars at ${case%%:*} px: ticks $(figure "bars${case%%:*}-ticks")"
done
[ "$(figure candles2-bodies)" = "3" ] || fail "candles at 2 px: bodies $(figure candles2-bodies)"
[ "$(figure kagi-pens)" = "1 3" ] || fail "kagi pens: $(figure kagi-pens)"
[ "$(figure jpeg-size)" = "640 400" ] || fail "JPEG: $(figure jpeg-size)"
[ "$(figure gif-size)" = "640 400" ] || fail "GIF: $(figure gif-size)"
echo ok
