#!/usr/bin/env bash
# corvant-probe script: tokens, scanner errors, word lists and helpers the
# way a user drives them.
set -euo pipefail
probe="$1/corvant-probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

printf 'value1 = Close[1];' > "$work/a.txt"
codes=$("$probe" script tokens "$work/a.txt" | cut -f1 | tr '\n' ' ')
[ "$codes" = "1 19 84 11 2 12 8 0 " ] || fail "codes '$codes'"
texts=$("$probe" script tokens "$work/a.txt" | awk -F'\t' '$1==1||$1==84{print $5}' | tr '\n' ' ')
[ "$texts" = "VALUE1 CLOSE " ] || fail "texts '$texts'"

printf 'a\r\n  b' > "$work/b.txt"
line=$("$probe" script tokens "$work/b.txt" | sed -n 2p)
[ "$line" = "$(printf '1\t5\t1\t2\tB')" ] || fail "token B: '$line'"

printf 'x = 1.2.3;' > "$work/c.txt"
if out=$("$probe" script tokens "$work/c.txt"); then fail "1.2.3 scanned"; fi
echo "$out" | grep -qx 'scanner error kind=2 position=7 line=0 column=7' || fail "$out"
echo "$out" | grep -qx 'Неуместный символ: .' || fail "$out"

printf 'x = "never closed' > "$work/d.txt"
if out=$("$probe" script tokens "$work/d.txt"); then fail "open string scanned"; fi
echo "$out" | grep -q '^scanner error kind=3 position=17 ' || fail "$out"
echo "$out" | grep -qx 'Неожиданный конец файла' || fail "$out"

words=$("$probe" script words | tr '\n' ' ')
[ "$words" = "keywords 147 reserved 231 noise 4 extra 0 functions 0 " ] || fail "words '$words'"
[ "$("$probe" script words --is-reserved AVERAGE)" = false ] || fail AVERAGE
[ "$("$probe" script words --is-reserved DATA51)" = false ] || fail DATA51
[ "$("$probe" script words --is-reserved data50)" = true ] || fail DATA50
[ "$("$probe" script words --is-noise Of)" = true ] || fail Of

# Both at once: neither may hang.
both=$(timeout 10 "$probe" script calc Remainder 1e20 100; timeout 10 "$probe" script calc Remainder inf 100)
[ "$both" = "$(printf '0\ninf')" ] || fail "remainder '$both'"
[ "$("$probe" script calc DaySerial 2009 1 1)" = 39814 ] || fail DaySerial
[ "$("$probe" script calc JulianToDate 60)" = 229 ] || fail JulianToDate

# Array positions and order fills.
[ "$("$probe" script calc index 2,3 1,2)" = 5 ] || fail "index 1,2"
out=$("$probe" script calc index 2,3 0,3 || true)
[ "$out" = "Неправильный индекс" ] || fail "index 0,3: '$out'"
out=$("$probe" script calc index 5 1,2 || true)
[ "$out" = "Index dimension does not coincide with array dimension" ] || fail "index on one dimension: '$out'"
[ "$("$probe" script calc canfill 38 10 9 11)" = 10 ] || fail "canfill 38"
[ "$("$probe" script calc canfill 38 10 8 9)" = no ] || fail "canfill 38 no"
[ "$("$probe" script calc canfill 37 10 7 8)" = 8 ] || fail "canfill 37"
echo ok
