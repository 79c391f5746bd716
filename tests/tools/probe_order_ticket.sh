#!/usr/bin/env bash
# corvant-probe order ticket against corvant-dealer: a requote confirmed
# within its countdown is done at the offered price; offers lapse after 10
# (requote) or 5 (quote) seconds with nothing sent; Enter takes no side of a
# quote; a quote confirmed on the buy side sends 111; a refused header and a
# refusal end the ticket with their texts; an order filled but answered too
# late is told as a lost answer that may have been executed, and the
# trading tables are asked again.
set -euo pipefail
source "$(dirname "$0")/lib/dealer.sh" "$1"

# ticket DEAL-LINE ACTION...: the probe's output with a fresh dealer whose
# first answer is DEAL-LINE (empty: the market's own). It runs in the caller's
# command substitution, so it ends its own dealer.
ticket() {
  stop_dealer
  cat > "$work/data.dealer" <<DATA
account 1001 s3cr3t number=123456 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=1000
balance 1001 100000
$1
DATA
  start_dealer "$work/data.dealer"
  local rc=0
  "$probe" order ticket --port "$port" --login 1001 --password s3cr3t --instrument 1 --amount 100000 \
    --tick-ms 20 "${@:2}" || rc=$?
  stop_dealer
  return $rc
}
has() { grep -qxF -- "$2" <<<"$1" || grep -q -- "$2" <<<"$1" || fail "missing '$2' in: $1"; }
states() { grep '^state [0-9]->' <<<"$1" | tr '\n' ' '; }

out=$(ticket "deal requote price=1.0855" buy wait 2 buy)
[ "$(states "$out")" = "state 0->1 state 1->2 state 2->3 state 3->4 " ] || fail "requote states: $out"
has "$out" "Предложена новая цена. Вы можете КУПИТЬ по 1.0855"
has "$out" "Сделка заключена. Вы купили 100000 EUR за USD по 1.0855"
grep -q "query 89 " "$work/dealer.log" || fail "no confirmation was sent"

out=$(ticket "deal requote price=1.0855" buy wait 10)
has "$out" "Время истекло."
has "$out" "state 2->7"
! grep -q "query 89 " "$work/dealer.log" || fail "a lapsed requote was confirmed"

out=$(ticket "" quote wait 5)
has "$out" "state 2->7"
out=$(ticket "" quote enter wait 6)
has "$out" "state 2->7"
! grep -q "query 111 " "$work/dealer.log" || fail "Enter confirmed a quote"

out=$(ticket "" quote buy)
grep -q "query 111 with 2 parameters" "$work/dealer.log" || fail "no 111 sent"
has "$out" "state 3->4"

out=$(ticket "deal header status=6" buy)
has "$out" "Нет ответа от брокера."
has "$out" "state 1->5"
out=$(ticket "deal refuse status=13" buy)
has "$out" "Недостаточно свободных средств"
has "$out" "state 1->5"
! grep -q "^tables: asked again" <<<"$out" || fail "a refusal asked the tables again: $out"
out=$(ticket "deal fill delay=2000" --wait 500 buy)
has "$out" "Ответ брокера не получен: ордер мог быть исполнен. Проверьте открытые позиции и журнал ордеров."
has "$out" "tables: asked again"
has "$out" "state 1->5"
grep -q "order [0-9]* filled" "$work/dealer.log" || fail "the dealer did not fill the order"
echo ok
