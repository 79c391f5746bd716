#!/usr/bin/env bash
# corvant-probe text: a known word, and all 256 bytes there and back.
set -euo pipefail
probe="$1/corvant-probe"
out=$("$probe" text --to-cp1251 "Привет")
[ "$out" = "cf f0 e8 e2 e5 f2" ] || { echo "to-cp1251 gave '$out'"; exit 1; }
[ "$("$probe" text --from-cp1251 cf f0 e8 e2 e5 f2)" = "Привет" ]
all=$("$probe" text --all-bytes)
utf8=$("$probe" text --from-cp1251 --hex $all)
back=$("$probe" text --to-cp1251 --hex $utf8)
[ "$back" = "$all" ] || { echo "round trip differs:"; echo "$back"; echo "$all"; exit 1; }
echo ok
