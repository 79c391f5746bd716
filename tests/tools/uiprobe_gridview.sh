#!/usr/bin/env bash
# corvant-uiprobe gridview: a table view on the grid view base. Its saved
# settings load mended, an empty table copies as its header row, F5 leaves
# the header row and refreshes the task, a double click off the cells asks
# for the filter (on a cell not), and a save that cannot be written shows the
# error and keeps the old file.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
uiprobe="$1/corvant-uiprobe"
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
run() { kept "$uiprobe" gridview "$@"; }
has() {  # output, line
  grep -qxF -- "$2" <<<"$1" || { echo "missing '$2' in:"; echo "$1"; exit 1; }
}
hasnt() {
  ! grep -qxF -- "$2" <<<"$1" || { echo "unexpected '$2' in:"; echo "$1"; exit 1; }
}

printf 'Instrument\tBid\tAsk\nEURUSD\t1.25\t1.26\nGBPUSD\t1.5\t1.51\n' >"$tmp/t.tsv"
printf '<?xml version="1.0" encoding="windows-1251"?>\r\n<View type="6" name="Table_RATES">\r\n\t<Grid>\r\n\t\t<sortcol>1</sortcol>\r\n\t\t<order>0</order>\r\n\t\t<fontsize>7</fontsize>\r\n\t\t<columns>\r\n\t\t\t<column>-150</column>\r\n\t\t\t<column>250</column>\r\n\t\t\t<column>-250</column>\r\n\t\t</columns>\r\n\t</Grid>\r\n</View>' >"$tmp/view.xml"

# A loaded view: no filter dialog, attached once, settings mended.
out=$(run --scr-view "$tmp/view.xml" --tsv "$tmp/t.tsv" --do "wait 30" --dump)
has "$out" "attach"
hasnt "$out" "dialog Npp_TableFilterDlg"
has "$out" "fontsize 2"
# The file's widths (-150, and 100 for the mended ones) are drawn scaled by
# the cell font's letters against its declared average (DejaVu Sans 9 px:
# 5.56 / 5).
has "$out" "widths -167 111 111"
has "$out" "images -1 1 -1"
has "$out" "rows 3"

# An empty table copies as its header row and CR LF.
out=$(run --scr-view "$tmp/view.xml" --do "command 32931" --dump)
has "$out" 'clipboard "A\tB\tC\r\n"'

# F5: only the header row stays, and the task refreshes.
out=$(run --scr-view "$tmp/view.xml" --tsv "$tmp/t.tsv" --do "wait 30" --do "key F5" --do "wait 30" --dump)
has "$out" "refresh"
has "$out" "rows 1"

# A new view whose filter was cancelled stays detached; a double click on a
# cell asks nothing, one below the rows asks for the filter again.
out=$(run --tsv "$tmp/t.tsv" --filter cancel --do "wait 30" --do "dblclick 30,40" --do "wait 30")
[ "$(grep -c '^dialog Npp_TableFilterDlg$' <<<"$out")" = 1 ] || { echo "on a cell:"; echo "$out"; exit 1; }
hasnt "$out" "attach"
out=$(run --tsv "$tmp/t.tsv" --filter cancel --do "wait 30" --do "dblclick 30,250" --do "wait 30")
[ "$(grep -c '^dialog Npp_TableFilterDlg$' <<<"$out")" = 2 ] || { echo "below the rows:"; echo "$out"; exit 1; }

# A save that cannot be written: the error is shown and the old file stays.
# Root writes into a read-only folder, so there the file may not grow.
mkdir "$tmp/ro"
printf 'old table' >"$tmp/ro/t.txt"
chmod 555 "$tmp/ro"
# (Not under the thread sanitizer run as root: its runtime ends the
# program at a file-size limit of 0 even where the program ignores SIGXFSZ.)
if [ "$(id -u)" != 0 ] || [[ "$(ldd "$uiprobe" 2>/dev/null)" != *libtsan* ]]; then
  if [ "$(id -u)" = 0 ]; then
    out=$( (ulimit -f 0; run --tsv "$tmp/t.tsv" --answer file "$tmp/ro/t.txt" --do "command 32932") )
  else
    out=$(run --tsv "$tmp/t.tsv" --answer file "$tmp/ro/t.txt" --do "command 32932")
  fi
  grep -q "^box: $tmp/ro/t.txt | .*$tmp/ro/t.txt" <<<"$out" || { echo "no error shown:"; echo "$out"; exit 1; }
  [ "$(cat "$tmp/ro/t.txt")" = "old table" ] || { echo "old file lost"; exit 1; }
fi

# A save that works writes windows-1251.
printf 'Инструмент\tBid\n' >"$tmp/ru.tsv"
run --tsv "$tmp/ru.tsv" --answer file "$tmp/out.txt" --do "command 32932" >/dev/null
[ "$(iconv -f cp1251 -t utf-8 "$tmp/out.txt")" = "$(printf 'Инструмент\tBid\r')" ] || { echo "saved text:"; od -c "$tmp/out.txt"; exit 1; }
echo ok
