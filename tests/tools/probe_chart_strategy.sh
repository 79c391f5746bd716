#!/usr/bin/env bash
# corvant-probe chart strategy and chart render --strategy: a strategy of
# compiled signals on a headless chart, its saved element through load and
# save, a definition with a missing signal, live orders (only live fills
# send; against corvant-dealer one automatic order goes out and the chart
# window hears of it; bars caught up in one update send only the position's
# change; a trade held across a restart is closed by its exit; a close in
# flight kept across a kill is watched, not sent again; an order whose
# answer is lost is found out on the server) and the trade markers drawn.
set -euo pipefail
source "$(dirname "$0")/lib/dealer.sh" "$1"
mkdir -p "$CORVANT_HOME/SCRIPTS"
scripts="$CORVANT_HOME/SCRIPTS"

# 30 hourly bars from 2009-01-05 10:00, rising.
for i in $(seq 0 29); do
  d=$((5 + (10 + i) / 24)); h=$(((10 + i) % 24))
  c=$(awk -v i="$i" 'BEGIN { printf "%.4f", 1.0850 + 0.0001 * i }')
  printf '2009-01-%02d %02d:00,%s,%s,%s,%s,100\n' "$d" "$h" "$c" "$c" "$c" "$c"
done > "$work/bars.csv"

compile() { printf '%s' "$2" > "$work/$1.txt"; "$probe" script compile --kind signal --name "$1" "$work/$1.txt" "$scripts/$1.stl" > /dev/null; }
# A definition: no notes, the signal names.
definition() {
  local file=$1; shift
  { printf 'QVCS\x40\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
    printf "\\x$(printf %02x $#)\\x00\\x00\\x00"
    for s in "$@"; do printf "\\x$(printf %02x ${#s})\\x00\\x00\\x00%s" "$s"; done
    printf '\x00\x00\x00\x00\x00\x00\x00\x00'; } > "$scripts/$file.qvs"
}
compile S1 'Inputs: Len(10); If Close > Close[Len] Then Buy Next Bar at Market;'
compile T 'If CurrentBar = 6 Then Buy ("B") This Bar on Close; If CurrentBar = 26 Then ExitLong ("X") This Bar on Close; If CurrentBar = 28 Then Buy ("B2") This Bar on Close;'
definition lowstrat S1
definition trader T
definition broken S1 GONE

# Lower-case name and a range: saved upper case, the range kept, the same
# bytes through --xml and --save.
"$probe" chart strategy lowstrat --bars "$work/bars.csv" --input S1.LEN=5..20:5 --no-run --save "$work/s.xml"
grep -q '<name>LOWSTRAT</name>' "$work/s.xml" || fail "name: $(cat "$work/s.xml")"
grep -q '<Param name="LEN">5..20:5</Param>' "$work/s.xml" || fail "range: $(cat "$work/s.xml")"
"$probe" chart strategy --xml "$work/s.xml" --bars "$work/bars.csv" --no-run --save "$work/again.xml"
cmp -s "$work/s.xml" "$work/again.xml" || fail "element changed through --xml and --save"
if ! fails_cleanly "$probe" chart strategy broken --bars "$work/bars.csv"; then fail "a missing signal loaded"; fi
# A saved chart's strategy whose definition is gone, or damaged, is kept,
# not run: its element is saved back as it was read, and the words the
# terminal's start-up box has for it name the strategy and the file.
mv "$scripts/lowstrat.qvs" "$work/lowstrat.qvs"
for damage in gone damaged; do
  [ "$damage" = damaged ] && head -c 20 "$work/lowstrat.qvs" >"$scripts/lowstrat.qvs"
  out=$("$probe" chart strategy --xml "$work/s.xml" --bars "$work/bars.csv" --events --save "$work/kept.xml")
  cmp -s "$work/s.xml" "$work/kept.xml" || fail "$damage: the element changed: $(diff "$work/s.xml" "$work/kept.xml")"
  if grep -q '^entry\|^exit' <<<"$out"; then fail "$damage: the strategy ran: $out"; fi
  case "$damage" in
    gone) file="нет файла $scripts/LOWSTRAT.qvs" ;;
    damaged) file="файл $scripts/lowstrat.qvs повреждён" ;;
  esac
  grep -qF "not run: Стратегия LOWSTRAT не запущена: $file." <<<"$out" || fail "$damage: not told: $out"
done
mv "$work/lowstrat.qvs" "$scripts/lowstrat.qvs"

# Without a server nothing is sent: the back-test's entry at bar 5 stays a
# test, the live exit closes it with no trade to close, the live buy opens.
out=$("$probe" chart strategy trader --bars "$work/bars.csv" --mode 2 --live-from 20 --events)
grep -Eq '^submit sell 1 close=0 auto=1 sent=0 -> [0-9]+$' <<<"$out" || fail "exit order: $out"
grep -Eq '^submit buy 1 close=-1 auto=1 sent=0 -> [0-9]+$' <<<"$out" || fail "entry order: $out"
[ "$(grep -c '^submit' <<<"$out")" -eq 2 ] || fail "orders: $out"
grep -Eq '^entry 5 B 1.0855 1 1 live=0 order=0$' <<<"$out" || fail "back-test entry: $out"
grep -Eq '^entry 27 B2 [0-9.]+ 1 1 live=1 order=[1-9][0-9]*$' <<<"$out" || fail "live entry: $out"
grep -qx 'wm_user_225 0' <<<"$out" || fail "messages: $out"
out=$("$probe" chart strategy trader --bars "$work/bars.csv" --mode 0 --live-from 20 --events)
if grep -q '^submit' <<<"$out"; then fail "mode 0 sent: $out"; fi
# Bars 19 to 27 complete in one update (the data stopped and came back):
# they are computed without orders, and only the position the strategy
# wants after them is ordered: the exit of the back-test entry, which holds
# no trade, and the new entry come to one buy.
out=$("$probe" chart strategy trader --bars "$work/bars.csv" --mode 2 --live-from 20 --catch-up 9 --events)
[ "$(grep -c '^submit' <<<"$out")" -eq 1 ] || fail "caught-up orders: $out"
grep -Eq '^submit buy 1 close=-1 auto=1 sent=0 -> [0-9]+$' <<<"$out" || fail "caught-up entry: $out"
grep -Eq '^exit 25 X [0-9.]+ 1 0 live=0 order=0$' <<<"$out" || fail "caught-up exit: $out"
grep -Eq '^entry 27 B2 [0-9.]+ 1 1 live=1 order=[1-9][0-9]*$' <<<"$out" || fail "caught-up entry record: $out"
grep -qx 'box: TRADER — EURUSD H1: Пока данные не поступали, закрылось баров: 9. Они рассчитаны задним числом, без ордеров; чтобы привести счет к позиции стратегии, отправлено ордеров: 1.' <<<"$out" || fail "caught-up notice: $out"
fails_cleanly "$probe" chart strategy trader --bars "$work/bars.csv" --catch-up 3 || fail "--catch-up without --live-from"

# Against the dealer: one automatic order goes out, the window hears.
cat > "$work/data.dealer" <<'DATA'
account 1001 s3cr3t number=123456 kind=10 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=1000
balance 1001 100000
DATA
start_dealer "$work/data.dealer"
out=$("$probe" chart strategy trader --bars "$work/bars.csv" --mode 2 --live-from 20 --events --instrument 1 \
  --port "$port" --login 1001 --password s3cr3t)
[ "$(grep -c 'sent=1' <<<"$out")" -eq 1 ] || fail "sent: $out"
grep -Eq '^submit buy 1 close=-1 auto=1 sent=1 -> [0-9]+$' <<<"$out" || fail "dealer entry: $out"
grep -qx 'wm_user_225 1' <<<"$out" || fail "dealer messages: $out"
grep -q "book of '1001': order [0-9]* filled: buy 10 EUR/USD" "$work/dealer.log" || fail "no 10-lot fill in the log"
stop_dealer

# The caught-up bars against the dealer: one order, the position's change.
start_dealer "$work/data.dealer"
out=$("$probe" chart strategy trader --bars "$work/bars.csv" --mode 2 --live-from 20 --catch-up 9 --events \
  --instrument 1 --port "$port" --login 1001 --password s3cr3t)
[ "$(grep -c '^submit' <<<"$out")" -eq 1 ] || fail "caught-up against the dealer: $out"
grep -qx 'wm_user_225 1' <<<"$out" || fail "caught-up messages: $out"
[ "$(grep -c "book of '1001': order [0-9]* filled" "$work/dealer.log")" -eq 1 ] || fail "caught-up fills"
stop_dealer

# A terminal restarted while the strategy held a trade: the first run's live
# entry (bar 5) is saved with the strategy; read again with the whole chart,
# the trade is bound again at the first run and the live exit at bar 25
# closes it. A kept trade the account no longer holds is told at start.
start_dealer "$work/data.dealer"
head -10 "$work/bars.csv" > "$work/first.csv"
"$probe" chart strategy trader --bars "$work/first.csv" --mode 2 --live-from 5 --save "$work/held.xml" \
  --instrument 1 --port "$port" --login 1001 --password s3cr3t > /dev/null
trade=$(sed -n 's/.*<number>\([0-9]*\)<\/number>.*/\1/p' "$work/held.xml")
[ -n "$trade" ] || fail "no trade kept: $(cat "$work/held.xml")"
grep -q '<opened>[0-9-]* [0-9:]*</opened>' "$work/held.xml" || fail "no open time kept: $(cat "$work/held.xml")"
out=$("$probe" chart strategy --xml "$work/held.xml" --bars "$work/bars.csv" --live-from 20 --events --instrument 1 \
  --port "$port" --login 1001 --password s3cr3t)
id=$(sed -n "s/^held $trade -> \([0-9]*\)$/\1/p" <<<"$out")
[ -n "$id" ] && [ "$id" != 0 ] || fail "not bound again: $out"
grep -Eq "^submit sell 1 close=$id auto=1 sent=1 -> [0-9]+$" <<<"$out" || fail "the exit: $out"
grep -q "book of '1001': trade $trade closed" "$work/dealer.log" || fail "trade $trade not closed"
if grep -q '^box:' <<<"$out"; then fail "told: $out"; fi
sed "s/<number>$trade</<number>9999</" "$work/held.xml" > "$work/gone.xml"
out=$("$probe" chart strategy --xml "$work/gone.xml" --bars "$work/first.csv" --instrument 1 \
  --port "$port" --login 1001 --password s3cr3t)
grep -q '^box: TRADER — EURUSD H1: Сделки 9999 (покупка объемом 10, открыта [0-9.]* [0-9:]*), которую стратегия держала до перезапуска терминала, среди открытых позиций нет: стратегия ее больше не ведет и выхода из нее не отправит\.$' <<<"$out" || fail "gone not told: $out"
stop_dealer

# Killed while the strategy's close waits for a slow desk: the element the
# probe wrote as what the strategy holds changed keeps the trade with its
# close in flight, for the account it was written for. Started from it,
# the strategy watches that close instead of losing the trade: the desk's
# fill is found and told, and no second close goes.
{ cat "$work/data.dealer"; echo "deal fill"; echo "deal fill later=6000"; } > "$work/slow.dealer"
start_dealer "$work/slow.dealer"
rm -f "$work/killed.xml"
"$probe" chart strategy trader --bars "$work/bars.csv" --mode 2 --live-from 5 --bar-ms 30 --save "$work/killed.xml" \
  --instrument 1 --port "$port" --login 1001 --password s3cr3t > /dev/null 2>&1 &
killed=$!
stop_at_exit "$killed"
closing() { grep -q '<closing>1</closing>' "$work/killed.xml" 2>/dev/null; }
wait_until closing || fail "the close in flight was not written: $(cat "$work/killed.xml" 2>/dev/null)"
kill -9 "$killed"
wait "$killed" 2>/dev/null || true
trade=$(sed -n 's/.*<number>\([0-9]*\)<\/number>.*/\1/p' "$work/killed.xml")
grep -q '<account>123456</account>' "$work/killed.xml" || fail "no account kept: $(cat "$work/killed.xml")"
grep -q '<quantity>0</quantity>' "$work/killed.xml" || fail "the trade closing kept as held: $(cat "$work/killed.xml")"
out=$("$probe" chart strategy --xml "$work/killed.xml" --bars "$work/bars.csv" --instrument 1 \
  --port "$port" --login 1001 --password s3cr3t)
grep -Eq "^held $trade -> [1-9][0-9]*$" <<<"$out" || fail "not taken back: $out"
grep -Eq "^box: TRADER — EURUSD H1: Исполнены ордера на закрытие, ответа на которые стратегия ждала до перезапуска терминала: ордер на закрытие сделки $trade, отправленный в [0-9:]{8}\.$" <<<"$out" ||
  grep -Eq "^box: TRADER — EURUSD H1: Исход ордеров, ответа на которые стратегия ждала до перезапуска терминала, пока не известен: ордер на закрытие сделки $trade" <<<"$out" ||
  fail "the close kept in flight was not told: $out"
[ "$(grep -c "book of '1001': trade $trade closed" "$work/dealer.log")" -eq 1 ] || fail "trade $trade not closed once"
[ "$(grep -c 'order kind 1 for instrument 1' "$work/dealer.log")" -eq 1 ] || fail "a second close went"
stop_dealer

# The answer to the strategy's order lost on the way (its frame's header
# dropped, or a mode no server sends): not a failure. The order is looked
# up on the server, its trade found and the chart window told; no box.
# One never answered is told once its time-out (--wait) has run out, and
# given up, told again, once it was watched through one more.
for damage in "fault order drop" "fault order mode" "deal silent"; do
  { cat "$work/data.dealer"; echo "$damage"; } > "$work/damaged.dealer"
  start_dealer "$work/damaged.dealer"
  out=$("$probe" chart strategy trader --bars "$work/bars.csv" --mode 2 --live-from 20 --events --instrument 1 \
    --port "$port" --login 1001 --password s3cr3t --wait 1500)
  case "$damage" in
    deal*)
      grep -qx 'wm_user_225 0' <<<"$out" || fail "$damage: messages: $out"
      grep -Eqx 'box: TRADER — EURUSD H1: Нет ответа от брокера на ордер на покупку объемом 10, отправленный в [0-9]{2}:[0-9]{2}:[0-9]{2} \(номер группы [0-9]+\)\. Проверьте открытые позиции: .*' <<<"$out" || fail "$damage: no doubt told: $out"
      grep -Eqx 'box: TRADER — EURUSD H1: Ордер на покупку объемом 10, отправленный в [0-9]{2}:[0-9]{2}:[0-9]{2} \(номер группы [0-9]+\): исход не известен и после слежения за ним — .*' <<<"$out" || fail "$damage: not given up: $out" ;;
    *)
      grep -qx 'wm_user_225 1' <<<"$out" || fail "$damage: messages: $out"
      if grep -q '^box:' <<<"$out"; then fail "$damage: told as a failure: $out"; fi
      grep -q "book of '1001': order [0-9]* filled: buy 10 EUR/USD" "$work/dealer.log" || fail "$damage: no fill" ;;
  esac
  stop_dealer
done

# The markers: each record's name at its bar.
"$probe" chart render --bars "$work/bars.csv" --type bars --width 800 --height 500 --strategy trader \
  --out "$work/rec.txt"
for name in B X B2; do grep -q "^TextOut .* \"$name\"$" "$work/rec.txt" || fail "marker $name not drawn"; done
echo ok
