#!/usr/bin/env bash
# corvant-uiprobe dialog select-view|sounds|screen-name|prompt|grid-props:
# the window type chooser's list and results, the sound switches, the name
# prompts, the grid's colour and font size.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
uiprobe="$1/corvant-uiprobe"
expect() {  # expect WHAT OUTPUT LINE
  grep -qxF -- "$3" <<<"$2" || { echo "$1: no line '$3' in:"; echo "$2"; exit 1; }
}
run() { kept "$uiprobe" "$@"; }

expect "preselected" "$(run dialog select-view --do 'press ok')" "result=1"
expect "plain click" "$(run dialog select-view --do 'select 1199 Чат' --do 'press ok')" "result=14"
out=$(run dialog select-view --none --do 'press ok')
expect "nothing selected" "$out" "box: Выбрать содержание окна | Не выбран тип окна! -> ok"
expect "nothing selected" "$out" "result=none"
expect "several" "$(run dialog select-view --also Чат --also График --do 'press ok')" "result=2"
expect "cancel" "$(run dialog select-view --do 'press cancel')" "result=none"
titles=$(run dialog select-view --dump | awk -F'\t' 'NR > 1 && $1 ~ /^[0-9]+$/ { print $2 }' | paste -sd'|')
[ "$titles" = "График|Журнал ордеров|Закрытые позиции|Котировки|Новости на русском языке|Ордера на открытие|Открытые позиции|Пустое окно|Редактор Скриптов|Системные сообщения|Совокупная позиция|Состояние счета|Тиковые данные|Чат" ] ||
  { echo "list order: $titles"; exit 1; }

expect "sounds off" "$(run dialog sounds --do 'uncheck 1229' --do 'uncheck 1230' --do 'uncheck 1256' --do 'press ok')" \
  "SysMsg=false News=false StratOrder=false"
expect "sounds cancel" "$(run dialog sounds --do 'uncheck 1229' --do 'press cancel')" \
  "SysMsg=true News=true StratOrder=true"

expect "Esc cancels" "$(run dialog screen-name --do 'key Esc')" "result=none"
# An empty or blank name is refused where it is typed: a box, and the
# dialog stays until a name comes (or Esc keeps the old one).
# (the no-break space as its UTF-8 bytes, whatever locale the shell runs in)
for name in '' '   ' $'\t' $'\xc2\xa0'; do
  out=$(run dialog screen-name --name "$name" --do 'press ok')
  expect "blank name '$name'" "$out" "box: Enter screen name | Введите имя экрана: пустое имя не подходит. -> ok"
  expect "blank name '$name'" "$out" "result=none"
done
expect "typed after a refusal" "$(run dialog screen-name --name ' ' --do 'press ok' --do 'set 1000 Мой' --do 'press ok')" \
  "result=ok name=Мой"
expect "blanks around a name" "$(run dialog screen-name --name ' A ' --do 'press ok')" "result=ok name= A "
expect "prompt" "$(run dialog prompt --value 7 --do 'press ok')" "result=ok value=7"
# The dialog opens with the grid's own values, and only OK hands the chosen
# ones back to the grid.
sizes=$(run dialog grid-props --color 0x123456 --font-size 4 --dump | awk '$1 == "1002" { print $3 $4 }' | paste -sd'|')
[ "$sizes" = "Smallest|Smaller|Normal|Larger|Largest*|Huge" ] || { echo "font sizes: $sizes"; exit 1; }
expect "shown colour" "$(run dialog grid-props --color 0x123456 --dump)" "1019 color=0x123456"
out=$(run dialog grid-props --color 0x123456 --popup pick:0 --do 'press 1019' --do 'select 1002 Huge' --do 'press ok')
expect "grid props ok" "$out" "result=ok color=0x000000 fontsize=5"
huge=$(sed -n 's/^grid color=0x000000 fontsize=5 height=//p' <<<"$out")
[ -n "$huge" ] || { echo "grid takes them: $out"; exit 1; }
out=$(run dialog grid-props --color 0x123456 --popup cancel --do 'press 1019' --do 'press ok')
expect "popup cancelled" "$out" "result=ok color=0x123456 fontsize=2"
out=$(run dialog grid-props --color 0x123456 --font-size 1 --popup pick:0 --do 'press 1019' --do 'select 1002 Huge' --do 'press cancel')
expect "grid props cancel" "$out" "result=none"
smaller=$(sed -n 's/^grid color=0x123456 fontsize=1 height=//p' <<<"$out")
[ -n "$smaller" ] || { echo "grid unchanged: $out"; exit 1; }
[ "$huge" -gt "$smaller" ] || { echo "the Huge rows ($huge) are not taller than Smaller ($smaller)"; exit 1; }
echo ok
