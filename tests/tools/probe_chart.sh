#!/usr/bin/env bash
# corvant-probe dm with chart views against corvant-dealer and its charts
# folder: a history chart downloads its one archive, imports it and gets
# its bars with the download states in order, and "log.txt" tells each step;
# a live chart gets the dealer's bars; detaching the history chart posts its
# last message.
set -euo pipefail
source "$(dirname "$0")/lib/dealer.sh"
start_archive_dealer

out=$("$probe" dm --port "$port" --login 7 --password pw --charts "${web}charts/" <<'SCRIPT'
attach chart instrument=1 period=1 historical=1 from=2008-01-05 to=2008-01-20
await 1 7
attach chart instrument=1 period=5 bars=300
await 2 1
detach 1
sync
tasks
SCRIPT
)
size=$(stat -c %s "$archive")
# The archive's bars from 5 January 00:00 to 20 January 00:00.
bars=$(unzip -p "$archive" | tr -d '\r' | awk -F'[/,]' '$1 == 1 && (($2 >= 5 && $2 < 20) || ($2 == 20 && $4 == "0000"))' | wc -l)
url="${web}charts/2008_1-EURUSD-1M.txt.zip"
expected="view=1 msg=WM_USER+214 w=0 rows=$url
view=1 msg=WM_USER+212 w=$size rows=$url
view=1 msg=WM_USER+211 w=0 rows=$size
view=1 msg=WM_USER+218 w=1 rows=-
view=1 msg=WM_USER+219 w=1 rows=-
view=1 msg=WM_USER+215 w=0 rows=-
view=1 msg=WM_USER+220 w=0 rows=-
view=1 msg=WM_USER+217 w=0 rows=-
view=1 msg=WM_USER+100 w=0 rows=$bars"
[ "$(grep '^view=1 msg' <<<"$out" | head -9)" = "$expected" ] || fail "history chart: $out"
grep -qx 'view=2 msg=WM_USER+100 w=0 rows=300' <<<"$out" || fail "live chart: $out"
grep -qx 'view=1 msg=WM_USER+221 w=0 rows=-' <<<"$out" || fail "no detach message: $out"
grep -qx 'tasks=5 Npp_RatesParam Npp_TradesParam SysEventTask Npp_SysMsgParams Npp_ChartParams' <<<"$out" ||
  fail "the live chart's task beside the four permanent ones: $out"
grep -q 'chart instrument 1 period 5 count 300 from 0 to 0' "$work/dealer.log" || fail "live chart request"
if grep -q 'chart instrument 1 period 1 ' "$work/dealer.log"; then fail "the archive covers the history chart"; fi

local="$CORVANT_HOME/HISTORY/2008_1-EURUSD-1M.txt.zip"
log=$(tr -d '\r' < "$CORVANT_HOME/log.txt")
expected_log="
About to download: $url
-Download start: $url
--Downloaded(Bytes): $size
--File downloaded OK: $local
--File saved OK: $local"
[ "$log" = "$expected_log" ] || fail "log.txt: $log"
cmp -s "$archive" "$local" || fail "the saved copy differs"
[ -s "$CORVANT_HOME/DB/BARS_001_001.qvb" ] || fail "nothing imported"
echo ok
