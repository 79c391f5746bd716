#!/usr/bin/env bash
# corvant-probe dm against corvant-dealer: two views with equal parameters
# share one task and one query (the second is fed at once, flagged first);
# detaching them leaves no task; a silent server is reconnected after two
# minutes of the probe's own clock; a bad script line is refused.
set -euo pipefail
source "$(dirname "$0")/lib/dealer.sh" "$1"

cat > "$work/data.dealer" <<'DATA'
account 7 pw number=7 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.2345 ask=1.2348
row 73 ID=501 INSTRUMENT=1 LOTS=2 BUYSELL=B PL=200
row 73 ID=502 INSTRUMENT=1 LOTS=1 BUYSELL=S PL=100
query 73 "params=0|2009-01-01 00:00:00|2009-01-31 23:59:59" silent
DATA

start_dealer "$work/data.dealer"
session=(--port "$port" --login 7 --password pw)
queries() { grep -c 'query 73 with' "$work/dealer.log" || true; }

out=$("$probe" dm "${session[@]}" <<'SCRIPT'
attach settled from=2009-03-01     # view 1: a task of its own, one query
await 1 1
attach settled from=2009-03-01 instruments=1
sync
tasks
detach 1
detach 2
sync
tasks
SCRIPT
)
grep -qx 'view=1 msg=WM_USER+201 w=0 rows=2' <<<"$out" || fail "first view: $out"
grep -qx 'view=2 msg=WM_USER+201 w=1 rows=2' <<<"$out" || fail "second view not fed at once: $out"
grep -qx 'tasks=5 Npp_RatesParam Npp_TradesParam SysEventTask Npp_SysMsgParams Npp_SettledParams' <<<"$out" || fail "one shared task: $out"
grep -qx "tasks=4 Npp_RatesParam Npp_TradesParam SysEventTask Npp_SysMsgParams" <<<"$out" || fail "task left after the last detach: $out"
[ "$(queries)" = 1 ] || fail "expected one query"

# The silent query: nothing is dispatched, so two minutes of the probe's
# clock make the watchdog reconnect; not while offline. The clock moves once
# the trades view's second table came (the start-up's other replies may come
# later on a slow machine: each puts the watchdog's time off, which the
# reconnect is waited for past, not lost).
out=$("$probe" dm "${session[@]}" --manual-clock <<'SCRIPT'
attach trades
attach settled from=2009-01-01 to=2009-01-31
await 1 2
sync
sync
advance 119
sync
sync
reconnects
advance 2
await-reconnect 1
online off
advance 600
sync
sync
reconnects
SCRIPT
)
grep -qx 'reconnects=0' <<<"$out" || fail "a reconnect before two minutes: $out"
grep -qx 'reconnects=1' <<<"$out" || fail "expected one reconnect, none while offline: $out"
[ "$(grep -c 'msg=WM_USER+227 w=1' <<<"$out")" = 1 ] || fail "expected one reconnect: $out"
[ "$(grep -c 'trading connection logged on' "$work/dealer.log")" = 3 ] || fail "expected three logons"

if "$probe" dm --offline <<<"attach nonsense" 2>"$work/err"; then fail "a bad line was accepted"; fi
grep -q "line 1: unknown kind 'nonsense'" "$work/err" || fail "error text: $(cat "$work/err")"
echo ok
