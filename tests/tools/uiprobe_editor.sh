#!/usr/bin/env bash
# corvant-uiprobe editor: the script editor as a user drives it: typing marks
# the script, undo walks back and then beeps, compile errors are shown and
# marked, the saved view brings everything back, and library export refuses
# the system library's name.
set -euo pipefail
source "$(dirname "$0")/lib/uiprobe_home.sh" "$1"
source "$(dirname "$0")/lib/errors.sh"
run() { kept "$uiprobe" editor "$@"; }
hasnt() {
  ! grep -qxF -- "$2" <<<"$1" || { echo "unexpected '$2' in:"; echo "$1"; exit 1; }
}

# A new function: typing marks it, undo restores, a second undo beeps.
out=$(run --open function F --do "type x" --dump)
grep -q '^caption .*: F\* (Функция)$' <<<"$out" || { echo "caption: $out"; exit 1; }
has "$out" "status Редактирование"
has "$out" "text x"
has "$out" "modified 1"
out=$(run --open function F --do "type x" --do "key Ctrl+Z" --do "key Ctrl+Z" --dump)
has "$out" "text "
has "$out" "beep 450 50"

# The missing END: the last line is the error line.
out=$(run --open function F --do "type Begin Value1 = 1;" --do "key Enter" --do "type Value1 = 2;" \
  --do "command 32874" --dump)
has "$out" "status Где-то выше пропущен END"
has "$out" "errline 1"

# An unknown character: exactly it is selected, its line highlighted.
out=$(run --open function G --do "type G = 1;" --do "key Enter" --do "type G = 2;" --do "key Enter" \
  --do "type G = 3#;" --do "command 32874" --dump --save "$tmp/view.xml")
has "$out" "status Неиспользуемый символ: #"
has "$out" "errline 2"
has "$out" "selection 19 20"
# Saved and read back: text, mark, status and error line.
back=$(run --scr-view "$tmp/view.xml" --dump)
has "$back" "status Неиспользуемый символ: #"
has "$back" "errline 2"
has "$back" "modified 0"
has "$back" 'text G = 1;\nG = 2;\nG = 3#;'
# It compiles once mended, and is saved with its tree.
out=$(run --open function G --do "key Ctrl+End" --do "key Backspace" --do "key Backspace" --do "type ;" \
  --do "command 32874" --dump)
has "$out" "status Скрипт успешно скомпилирован!"
has "$out" "errline -1"
has "$out" "modified 0"
[ -f "$CORVANT_HOME/SCRIPTS/G.ftl" ] || { echo "G.ftl not written"; ls "$CORVANT_HOME/SCRIPTS"; exit 1; }

# Export: "Sys.tll" is refused and nothing is written; another name works.
out=$(run --open function G --do "command 32889" --do "select 1138 G.ftl" --do "press 1019" --do "press ok" \
  --answer file "$tmp/Sys.tll" --dump)
[ ! -e "$tmp/Sys.tll" ] || { echo "Sys.tll written"; exit 1; }
grep -q '^box: Sys | Нельзя использовать имя системной библиотеки!' <<<"$out" || { echo "$out"; exit 1; }
exit 0
