#!/usr/bin/env bash
# corvant-probe amount-words: the bank forms' amount in words and sum, with
# the rounded third decimal and no word for an empty thousands group.
set -euo pipefail
probe="$1/corvant-probe"
expected='[ Две тысячи  один рубль  50 копеек] 2001-50
[ Двадцать одна тысяча  триста сорок пять рублей  67 копеек] 21345-67
[ Один миллион  рублей  00 копеек] 1000000-00
[ Одиннадцать рублей  21 копейка] 11-21
[ 05 копеек] 0-05
[ Десять рублей  99 копеек] 10-99
[ Двести пятьдесят девять рублей  02 копейки] 259-02'
out=$("$probe" amount-words 2001.50 21345.67 1000000 11.21 0.05 10.999 259.02)
[ "$out" = "$expected" ] || { echo "FAIL amount-words:"; diff <(echo "$expected") <(echo "$out"); exit 1; }
for bad in -1 1e9 inf abc; do
  if "$probe" amount-words "$bad" >/dev/null; then echo "FAIL: $bad printed"; exit 1; fi
done
echo "probe payment forms: ok"
