#!/usr/bin/env python3
"""Writes the rates archives of the import checks with Python's own zip
writer (independently of the program's minizip reader and writer).

2008_1-EURUSD-1M.txt.zip: half-hourly bars of 2 and 3 January 2008, CRLF
line ends, a blank line after each day. 2008_2-EURUSD-1H.txt.zip: four good
lines, then a malformed time on line 5. Run from this folder.
"""
import zipfile

lines = []
for d in (2, 3):
    for h in range(0, 24):
        for m in (0, 30):
            lines.append("1/%d/2008,%02d%02d,1.4%02d0,1.4%02d5,1.4%02d0,1.4%02d2,%d" % (d, h, m, h, h, h, h, h * 60 + m))
    lines.append("")
with zipfile.ZipFile("2008_1-EURUSD-1M.txt.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("2008_1-EURUSD-1M.txt", "\r\n".join(lines) + "\r\n")

bad = ["4/1/2008,0000,1.5,1.6,1.4,1.55,1"] * 4 + ["4/1/2008,01:0,1.5,1.6,1.4,1.55,1"]
with zipfile.ZipFile("2008_2-EURUSD-1H.txt.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("2008_2-EURUSD-1H.txt", "\n".join(bad) + "\n")
