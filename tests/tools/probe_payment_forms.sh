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
for bad in -1 1e9 999999999.9996 inf abc; do
  if "$probe" amount-words "$bad" >/dev/null; then echo "FAIL: $bad printed"; exit 1; fi
done
prx="$CORVANT_TEST_DATA_DIR/account/pages.prx"
pages() { "$probe" prx pages "$prx" "$1" "$2"; }
[ "$(pages 'page 1' 25)" = "0-10 10-20 20-25" ] || { echo "FAIL 25 rows: $(pages 'page 1' 25)"; exit 1; }
[ "$(pages 'page 1' 5)" = "0-5" ] || { echo "FAIL 5 rows"; exit 1; }
[ "$(pages 'page 1' 0)" = "0-0" ] || { echo "FAIL 0 rows"; exit 1; }
[ "$(pages flat 25)" = "0-25" ] || { echo "FAIL row height 0"; exit 1; }
dump=$("$probe" prx dump "$prx" "page 1")
[ "$(head -1 <<<"$dump")" = $'origin\t100\t200\t2000\t2900' ] || { echo "FAIL origin: $dump"; exit 1; }
[ "$(grep -c . <<<"$dump")" = 5 ] || { echo "FAIL elements: $dump"; exit 1; }
echo "probe prx: ok"
