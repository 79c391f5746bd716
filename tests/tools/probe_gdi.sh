#!/usr/bin/env bash
# corvant-probe gdi draw: the GDI pixel rules on the Qt canvas, read back
# from the BMP file it writes, and the recording that gives back the script.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
probe="$1/corvant-probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/rules.txt" <<'SCRIPT'
MoveTo 2 2
LineTo 10 2
SelectBrush 1 #000000
Rectangle 20 10 10 20
SetROP2 10
Rectangle 30 30 40 40
Rectangle 30 30 40 40
SetROP2 13
SelectBrush 0 #ff0000
SelectPen 5 1 #000000
Rectangle 0 50 40 53
SelectPen 2 1 #000000
SetBkMode 2
SetBkColor #ff0000
MoveTo 0 50
LineTo 12 50
SelectPen 1 2 #000000
MoveTo 2 60
LineTo 50 60
SCRIPT
"$probe" gdi draw "$work/rules.txt" --width 64 --height 64 --out "$work/rules.bmp" --record "$work/rec.txt"
cmp "$work/rules.txt" "$work/rec.txt" || { echo "the recording differs from the script"; diff "$work/rules.txt" "$work/rec.txt"; exit 1; }

# R,G,B of pixel (x, y) of the 64x64 24-bit bottom-up BMP (rows of 192 bytes).
mapfile -t bytes < <(od -An -v -tu1 -w1 "$work/rules.bmp")
pixel() {
  local off=$((54 + (63 - $2) * 192 + 3 * $1))
  echo "$((bytes[off + 2])),$((bytes[off + 1])),$((bytes[off]))"
}
row() {  # 'X' for black, 'r' for red, '.' for anything else, x from $2 to $3-1 on row $1
  local s="" x
  for ((x = $2; x < $3; x++)); do
    case "$(pixel "$x" "$1")" in 0,0,0) s+=X ;; 255,0,0) s+=r ;; *) s+=. ;; esac
  done
  echo "$s"
}
check() { [ "$2" = "$3" ] || { echo "$1: got '$2', want '$3'"; exit 1; }; }

check "line (2,2)-(10,2)" "$(row 2 0 12)" "..XXXXXXXX.."
check "rectangle top" "$(row 10 9 21)" ".XXXXXXXXXX."
check "rectangle side" "$(row 15 9 21)" ".X........X."
check "rectangle bottom edge" "$(row 20 9 21)" "............"
check "NOTXOR twice" "$(row 30 28 42)$(row 35 28 42)" "............................"
check "dot pen, opaque gaps" "$(row 50 0 12)" "XXXrrrXXXrrr"
check "wide dash pen is solid" "$(row 60 4 48)" "$(printf 'X%.0s' {1..44})"

"$probe" gdi draw "$work/rules.txt" --width 64 --height 64 --out "$work/rules.png"
[ -s "$work/rules.png" ] || { echo "no png written"; exit 1; }
if ! fails_cleanly "$probe" gdi draw "$work/rules.txt" --out "$work/x.gif"; then echo "accepted a .gif"; exit 1; fi
echo "Bogus 1" > "$work/bad.txt"
err=$("$probe" gdi draw "$work/bad.txt" --out "$work/bad.bmp" 2>&1 || true)
case "$err" in *"line 1: unknown call Bogus"*) ;; *) echo "bad script gave: $err"; exit 1 ;; esac
echo ok
