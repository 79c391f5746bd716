#!/usr/bin/env bash
# corvant-uiprobe dialog paredit: a strategy input's parameter dialog opens
# in range mode for a range text, accepts a falling range, keeps a wrong
# range open with its message, and reads a decimal comma as a point.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
uiprobe="$1/corvant-uiprobe"
expect() {  # expect WHAT OUTPUT LINE
  grep -qxF -- "$3" <<<"$2" || { echo "$1: no line '$3' in:"; echo "$2"; exit 1; }
}
run() { kept "$uiprobe" dialog paredit --name LEN "$@"; }

out=$(run --text 1..5:1 --dump --do 'press ok')
expect "range mode" "$out" "result=1..5:1"
# Range mode: 420 checked, 408 holding the from.
[ "$(awk -F'\t' '$1 == "420" { print $10 }' <<<"$out")" = 1 ] || { echo "box 420: $out"; exit 1; }
[ "$(awk -F'\t' '$1 == "408" { print $3 }' <<<"$out")" = 1 ] || { echo "field 408: $out"; exit 1; }
expect "falling range" "$(run --text 1..5:1 --do 'set 408 10' --do 'set 409 1' --do 'set 410 -1' --do 'press ok')" \
  "result=10..1:-1"
out=$(run --text 1..5:1 --do 'set 408 1' --do 'set 409 10' --do 'set 410 -1' --do 'press ok' --do 'press cancel')
grep -q 'При отрицательном шаге начальное значение должно быть больше конечного' <<<"$out" || { echo "no message: $out"; exit 1; }
expect "stays open" "$out" "result=none"
out=$(run --text 1..5:1 --do 'set 410 0' --do 'press ok' --do 'press cancel')
grep -q 'Шаг не может быть равен 0' <<<"$out" || { echo "no step message: $out"; exit 1; }
expect "value mode" "$(run --text 'Close[1]' --do 'press ok')" "result=Close[1]"
# A decimal comma typed key by key is a point: a step of 0,5, a value of 0,5.
expect "comma step" "$(run --text 1..5:1 --do 'set 410 0,5' --do 'press ok')" "result=1..5:0.5"
expect "comma value" "$(run --text 12 --do 'set 1099 0,5' --do 'press ok')" "result=0.5"
out=$(run --text 1..5:1 --do 'set 409 1.O' --do 'press ok' --do 'press cancel')
grep -q 'Введите число.' <<<"$out" || { echo "no number box: $out"; exit 1; }
expect "refused stays open" "$out" "result=none"
echo ok
