#!/usr/bin/env bash
# corvant-uiprobe indsheet and the script dialogs as a user drives them: the
# plot page's palette, width steps, type buttons and symbol picker; the
# inputs page on a chart; the expression check; the open dialog's statuses
# and deletions; the indicators to place; the export lists.
set -euo pipefail
source "$(dirname "$0")/lib/uiprobe_home.sh" "$1"
source "$(dirname "$0")/lib/errors.sh"
hasnt() {
  ! grep -qxF -- "$2" <<<"$1" || { echo "unexpected '$2' in:"; echo "$1"; exit 1; }
}
count() {  # output, line, times
  local n
  n=$(grep -cxF -- "$2" <<<"$1" || true)
  [ "$n" = "$3" ] || { echo "'$2' $n times, not $3, in:"; echo "$1"; exit 1; }
}
compile() {  # name, source
  printf '%s' "$2" >"$tmp/$1.txt"
  "$probe" script compile --kind indicator --name "$1" "$tmp/$1.txt" "$S/$1.itl" >/dev/null
}
sheet() { kept "$uiprobe" indsheet "$@"; }
dialog() { kept "$uiprobe" dialog "$@"; }

compile IND 'Inputs: Len(3); Plot1(Close + Len, "Plot1");'

# A colour outside the palette is the custom cell, selected.
out=$(sheet IND --color 1=0x123456 --plot 1 --dump)
grep -qP '^1131\t.*\tselected=16 custom=0x123456\t' <<<"$out" || { echo "palette: $out"; exit 1; }
grep -qP '^1132\t.*\ttype=0 width=3 color=0x123456\t' <<<"$out" || { echo "sample: $out"; exit 1; }
has "$out" "result=none"

# Width steps: 3 down to 1, the third step beeps once; OK saves the file.
out=$(sheet IND --plot 1 --do "spin 1134 down" --do "spin 1134 down" --do "spin 1134 down" --do "press ok")
count "$out" "beep 450 50" 1
has "$out" "plot 1 label=Plot1 type=0 width=1 color=0xFF0000 valid=1"
again=$(sheet IND --plot 1 --do "press ok")
has "$again" "plot 1 label=Plot1 type=0 width=1 color=0xFF0000 valid=1"

# 99 is the widest: a step up beeps and keeps it.
steps=()
for _ in $(seq 98); do steps+=(--do "spin 1134 up"); done
out=$(sheet IND --plot 1 "${steps[@]}" --do "spin 1134 up" --do "press ok")
count "$out" "beep 450 50" 1
has "$out" "plot 1 label=Plot1 type=0 width=99 color=0xFF0000 valid=1"

# "Линия" after width 5 gives width 1.
out=$(sheet IND --plot 1 --do "check 1136" --do "spin 1134 up" --do "spin 1134 up" --do "spin 1134 up" \
  --do "spin 1134 up" --do "check 1135" --do "press ok")
has "$out" "plot 1 label=Plot1 type=0 width=1 color=0xFF0000 valid=1"

# "Точки", the picker cancelled: symbol 158 at width 12.
out=$(sheet IND --plot 1 --do "check 1226" --do "press cancel" --do "press ok")
has "$out" "dialog Dlg_UserInd_PlotSymbol"
has "$out" "plot 1 label=Plot1 type=158 width=12 color=0xFF0000 valid=1"

# The picker (on a line plot, so "Точки" opens it): row 2, column 3 is code
# 67; below the last row nothing changes.
compile PK 'Plot1(Close, "Plot1");'
out=$(sheet PK --plot 1 --do "check 1226" --dump)
read -r gx gy gw gh < <(awk -F'\t' '$1 == "1228" { print $4, $5, $6, $7; exit }' <<<"$out")
cw=$((gw / 16)); ch=$((gh / 14))
out=$(sheet PK --plot 1 --do "check 1226" --do "click $((gx + 3 * cw + 2)),$((gy + 2 * ch + 2))" \
  --do "click $((gx + 2)),$((gy + 14 * ch + 1))" --dump)
grep -qP '^1228\t.*\tcode=67\t' <<<"$out" || { echo "picker: $out"; exit 1; }

# On a chart: the inputs page edits an input; the debug box only for a new one.
printf 'time,open,high,low,close,volume\n2009-01-05 10:00,1,2,0.5,1.5,10\n2009-01-05 10:01,2,3,1.5,2.5,10\n' >"$tmp/bars.csv"
out=$(sheet IND --chart --bars "$tmp/bars.csv" --do "select tabs Входные данные" --do "select 1137 LEN" \
  --do "press 1052" --do "set 1000 5" --do "press ok" --do "press ok")
has "$out" "dialog CUserIndInputEdit"
has "$out" "input LEN=5"
has "$out" "general autoScale=0 enableAlerts=0 debug=0 comment="
out=$(sheet IND --chart --bars "$tmp/bars.csv" --dump)
grep -qP '^1126\t.*\t0\t0\t0$' <<<"$out" || { echo "debug box shown: $out"; exit 1; }
grep -qP '^row 1137: LEN\|3$' <<<"$out" || { echo "inputs: $out"; exit 1; }

# An expression that does not parse is refused; the dialog stays.
out=$(dialog input-edit --name LEN --text "1 +" --do "press ok")
has "$out" "box: Ошибка | Неверно составленное выражение! -> ok"
has "$out" "result=none"
out=$(dialog input-edit --name LEN --text "3 * 2" --do "press ok")
has "$out" "result=3 * 2"

# The open dialog: a system script, a compiled one with source, a library copy.
compile SA 'Plot1(Close, "A");'
compile SB 'Plot1(Open, "B");'
compile SC 'Plot1(High, "C");'
"$probe" script lib export "$tmp/sys.tll" "$S/SA.itl" >/dev/null
"$probe" script lib export "$tmp/other.tll" "$S/SC.itl" >/dev/null
rm "$S/SA.itl" "$S/SC.itl"
"$probe" script lib import "$tmp/other.tll" --scripts "$S" --yes SC.itl >/dev/null
out=$(dialog indicators --dump)
has "$out" "row 1125: IND"
has "$out" "row 1125: SB"
hasnt "$out" "row 1125: SA"
cp "$tmp/sys.tll" "$S/sys.tll"
out=$(dialog open-script --dump)
has "$out" "row 1141: SA|SYS"
has "$out" "row 1141: SB|CS"
has "$out" "row 1141: SC|CSR"
out=$(dialog open-script --do "select 1141 SA" --do "press 1143" --answer yes)
has "$out" "box: SA | Нельзя удалить системный скрипт -> ok"
out=$(dialog open-script --do "select 1141 SC" --do "press 1143" --answer yes --do "select 1141 SB" --do "press ok")
[ ! -e "$S/SC.itl" ] || { echo "SC.itl not deleted"; exit 1; }
has "$out" "name=SB extension=.itl"
out=$(dialog indicators --do "select 1125 SA" --do "check 1140" --do "press ok")
has "$out" "name=SA clear=1"

# Export: nothing chosen is refused and the dialog stays; moving the last
# item selects the new last one.
out=$(dialog createlib --do "press ok" --dump)
has "$out" "box: Экспорт скриптов | Не выбран ни один скрипт! -> ok"
has "$out" "result=none"
out=$(dialog createlib --do "select 1138 SB.itl" --do "press 1019" --do "press 1019" --do "press ok")
has "$out" "chosen=PK.itl,SB.itl sources=1"
exit 0
