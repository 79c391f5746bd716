#!/usr/bin/env bash
# corvant-uiprobe view, types 5, 8 and 4 offline: a double click fills the
# record's dialog, the steps after it drive the dialog, and what the dialog
# ends with is the query printed (or the box instead of it); a trailing
# position's stop is its distance, so applying it unedited keeps it.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
uiprobe="$1/corvant-uiprobe"
data="$(cd "$(dirname "$0")/../data/trading/views" && pwd)"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$data/ii.xml" "$tmp/"
export CORVANT_HOME="$tmp"
run() { kept "$uiprobe" view "$@"; }
has() {  # output, line
  grep -qxF -- "$2" <<<"$1" || { echo "missing '$2' in:"; echo "$1"; exit 1; }
}
hasnt() {  # output, text
  ! grep -qF -- "$2" <<<"$1" || { echo "unexpected '$2' in:"; echo "$1"; exit 1; }
}
starts() {  # output, beginning of a line
  grep -q "^$(sed 's/[]|.[*^$]/\\&/g' <<<"$2")" <<<"$1" || { echo "no line starting '$2' in:"; echo "$1"; exit 1; }
}

# Position review: the trailing stop shows as its distance and goes back as it.
out=$(run --type 8 --feed "$data/positions.xml" --do "dblclick-cell 1,7" --do "press 1")
starts "$out" "dialog 172: 1024=20 1152=1 "
has "$out" "query 124: 1|20.000000|0.000000|1|1998-05-22 00:00:00|2|1|0"
# Cancelled: nothing is sent; the TOTAL row opens nothing.
out=$(run --type 8 --feed "$data/positions.xml" --do "dblclick-cell 1,7" --do "press 2" --do "dblclick-cell 2,0")
hasnt "$out" "query"

# Pending orders: a change with a decimal comma, a cancellation, a wrong price.
# The dialog shows the price with the instrument's decimals; the query
# carries it in the "C" format.
out=$(run --type 5 --feed "$data/gtc.xml" --do "dblclick-cell 1,1" --do "set 1004 1,0710" --do "press 1")
starts "$out" "dialog 169: 1070=501 1004=1.0700 "
starts "$out" "query 131: 501|1.0710|"
out=$(run --type 5 --feed "$data/gtc.xml" --do "dblclick-cell 1,1" --do "press 1069")
has "$out" "query 121: 501"
out=$(run --type 5 --feed "$data/gtc.xml" --do "dblclick-cell 1,1" --do "set 1004 0" --do "press 1")
has "$out" "box: Corvant Pro | Неверная цена в поле «Цена открытия»: «0». -> ok"
hasnt "$out" "query"
# A price mistyped with a letter O is refused as typed, never sent as 1.
out=$(run --type 5 --feed "$data/gtc.xml" --do "dblclick-cell 1,1" --do "set 1004 1.O710" --do "press 1" --do "press 2")
has "$out" "box: Corvant Pro | Неверная цена в поле «Цена открытия»: «1.O710». -> ok"
hasnt "$out" "query"

# Open trades: a plain cell closes the trade, the stop cell changes its levels.
out=$(run --type 4 --feed "$data/trades.xml" --do "dblclick-cell 1,5" --do "dblclick-cell 1,13" --do "press 1")
grep -q '^order dialog: instrument=1 amount=[0-9]* sell=1 close=77$' <<<"$out" || { echo "no closing order in:"; echo "$out"; exit 1; }
starts "$out" "dialog 172: 1024=1.0600 1152=0 "
starts "$out" "query 129: 77|1.060000|"
echo ok
