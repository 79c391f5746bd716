#!/usr/bin/env bash
# The table grid from outside: stripes from the last row upwards, the totals
# row kept last by a sort, and the typed order of cell texts.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
uiprobe="$1/corvant-uiprobe"
probe="$1/corvant-probe"
check() {  # check WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] || { echo "$1: expected"; echo "$2"; echo "got"; echo "$3"; exit 1; }
}
out=$(kept "$uiprobe" grid --rows 4 --cols 2 --stripes 0xC0C0C0 --cell-pixel 0,0 --cell-pixel 1,0 --cell-pixel 2,0 --cell-pixel 3,0)
check "4 rows" $'0,0 236,233,216\n1,0 192,192,192\n2,0 255,255,255\n3,0 192,192,192' "$out"
out=$(kept "$uiprobe" grid --rows 5 --cols 2 --stripes 0xC0C0C0 --cell-pixel 1,0 --cell-pixel 2,0 --cell-pixel 3,0 --cell-pixel 4,0)
check "5 rows" $'1,0 255,255,255\n2,0 192,192,192\n3,0 255,255,255\n4,0 192,192,192' "$out"
out=$(kept "$uiprobe" grid --rows 2 --cols 2 --stripes 0xC0C0C0 --cell-pixel 1,0)
check "2 rows" "1,0 255,255,255" "$out"

tsv=$(mktemp)
trap 'rm -f "$tsv"' EXIT
printf 'Name\tAmount\nb\t300\na\t1200\nc\t5\nTOTAL\t1505\n' >"$tsv"
names=$(kept "$uiprobe" grid --tsv "$tsv" --totals --sort 0 --dump | awk '$2 == 0 {print $3}' | tr '\n' ' ')
check "sorted with totals" "Name a b c TOTAL " "$names"
names=$(kept "$uiprobe" grid --tsv "$tsv" --totals --sort 1:desc --dump | awk '$2 == 0 {print $3}' | tr '\n' ' ')
check "amounts descending" "Name a b c TOTAL " "$names"
printf 'Name\nzeta\nTOTAL\n' >"$tsv"
names=$(kept "$uiprobe" grid --tsv "$tsv" --totals --sort 0 --dump | awk '$2 == 0 {print $3}' | tr '\n' ' ')
check "one row and totals" "Name zeta TOTAL " "$names"

while read -r a b expected; do
  [ "$a" = "''" ] && a=""
  [ "$b" = "''" ] && b=""
  check "cellcompare '$a' '$b'" "$expected" "$("$probe" cellcompare "$a" "$b")"
done <<'EOF2'
10/01/99 05/01/00 -1
1,200 900 1
-1,200 900 1
-5 3 -1
.5 0.4 1
'' x -1
'' '' -1
1234567.89 1234567.88 1
EOF2
echo ok
