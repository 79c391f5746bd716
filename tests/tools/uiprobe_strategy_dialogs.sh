#!/usr/bin/env bash
# corvant-uiprobe dialog select-strategy as a user drives it: a strategy
# created through the wizard is written byte for byte and listed; a taken
# name is refused on its page; a built-in strategy is not deleted.
set -euo pipefail
source "$(dirname "$0")/lib/uiprobe_home.sh" "$1"
source "$(dirname "$0")/lib/errors.sh"
signal() {  # name, source
  printf '%s' "$2" >"$tmp/$1.txt"
  "$probe" script compile --kind signal --name "$1" "$tmp/$1.txt" "$S/$1.stl" >/dev/null
}
run() { kept "$uiprobe" dialog select-strategy "$@"; }

signal S1 'If Close > Open Then Buy Next Bar at Market;'
signal S2 'If Close < Open Then Sell Next Bar at Market;'

out=$(run --do "press 417" --do "set 1128 abc" --do "press next" \
  --do "press 1028" --do "select 403 S1" --do "press ok" \
  --do "press 1028" --do "select 403 S2" --do "press ok" --do "press finish" --dump)
has "$out" "row 416: MyStrategy|"
want=$(printf 'QVCS\x40\0\0\0\0\0\0\0\x03\0\0\0abc\x02\0\0\0\x02\0\0\0S1\x02\0\0\0S2\0\0\0\0\0\0\0\0' | od -An -tx1)
got=$(od -An -tx1 "$S/MyStrategy.qvs")
[ "$want" = "$got" ] || { echo "MyStrategy.qvs:"; echo "$got"; exit 1; }

# The name is taken now: the wizard stays on its first page.
out=$(run --do "press 417" --do "press next" --dump)
has "$out" "box: MyStrategy | Такая торговая стратегия уже существует -> ok"
has "$out" "result=none"

# A built-in strategy: deleting it is refused; choosing it gives its name.
"$probe" script lib export "$S/sys.tll" "$S/MyStrategy.qvs" >/dev/null
mv "$S/MyStrategy.qvs" "$tmp/"
out=$(run --dump)
has "$out" "row 416: MyStrategy|SYS"
out=$(run --do "press 419" --do "press ok")
has "$out" "box: MyStrategy | Нельзя удалить встроенную стратегию -> ok"
has "$out" "result=MyStrategy"
exit 0
