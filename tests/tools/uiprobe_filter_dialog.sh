#!/usr/bin/env bash
# corvant-uiprobe dialog filter|calendar: hidden sections, "С начала", the
# calendar's order check, the volume spin, an empty instrument choice, a
# stored period without its year, and the calendar's second click.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
uiprobe="$1/corvant-uiprobe"
data="$CORVANT_TEST_DATA_DIR/shell"
export CORVANT_HOME="$(mktemp -d)"
trap 'rm -rf "$CORVANT_HOME"' EXIT
expect() {  # expect WHAT OUTPUT LINE
  grep -qxF -- "$3" <<<"${2//$'\r'/}" || { echo "$1: no line '$3' in:"; echo "$2"; exit 1; }
}
run() { kept "$uiprobe" dialog filter --instruments "$data/ii.xml" --today 2026-12-14 "$@"; }

visible=$(run --hide 14 --dump | awk -F'\t' 'NR > 1 && $8 == 1 { print $1 }' | paste -sd' ')
[ "$visible" = "1010 1154 1153 1 2" ] || { echo "hide 14 shows: $visible"; exit 1; }

expect "from the beginning" "$(run --do 'check 1200')" "date 1013=22/05/1998 enabled=0"
out=$(run --pick 2027-01-01 --do 'press 1195')
expect "from after to" "$out" "box: Corvant Pro | Поле 'С' должно быть меньше или равно полю 'По' -> ok"
expect "field kept" "$out" "date 1013=14/12/2026 enabled=1"
expect "volume spin" "$(run --do 'press 1011+')" "box: Corvant Pro | Поле 'От' должно быть меньше или равно полю 'До' -> ok"
out=$(run --do 'press 1153' --do 'press ok')
grep -qzP '<instruments>\r?\n\t</instruments>' <<<"$out" || { echo "instruments not empty:"; echo "$out"; exit 1; }

out=$(run --filter "$data/filter_without_year.xml" --do 'press ok')
expect "no year shows the beginning" "$out" "date 1013=22/05/1998 enabled=0"
expect "and stores it" "$out" $'\t\t<datefrom Y="1998" M="5" D="22"/>'
expect "to kept" "$out" $'\t\t<dateto Y="2026" M="12" D="1"/>'

expect "second click" "$(kept "$uiprobe" dialog calendar --click 2026-01-05 --click 2026-01-05)" "result=ok date=2026-01-05"
expect "other day" "$(kept "$uiprobe" dialog calendar --click 2026-01-07 --click 2026-01-06 --do 'press cancel')" "result=none"
echo ok
