#!/usr/bin/env bash
# The data manager's watchdog brings the terminal back after the server went
# away and came back on the same port: the indicator shows the loss, the
# watchdog's attempts fail while the server is down (the indicator then
# says when the next comes) and succeed once it is up
# again (on the data manager's thread), and the windows show the connection,
# title and account again. On a real display server the run aborts at any Qt
# warning (a window touched from the data manager's thread among them);
# offscreen, whose plugin warns of its own, standard error is searched for
# Qt's thread warnings instead.
set -euo pipefail
source "$(dirname "$0")/lib/terminal.sh" "$1"
brimla="$CORVANT_HOME/Brimla.log"

# Waits up to 10 s for a line of the terminal's log after line $2 (a count);
# prints its line number.
log_line_after() {
  for _ in $(seq 200); do
    n=$(grep -nF -- "$1" "$brimla" 2>/dev/null | cut -d: -f1 | awk -v after="$2" '$1 > after' | head -1)
    [ -n "$n" ] && { echo "$n"; return; }
    kill -0 "$run" 2>/dev/null || fail "the terminal ended early: $(cat "$work/terminal.err")" >&2
    sleep 0.05
  done
  fail "the terminal's log has no '$1' after line $2: $(tail -20 "$brimla")" >&2
}

# The demo pushes only the rates that changed, and nothing while the market
# is closed: a steady stream (every rate, faster than the market's ticks)
# keeps the 3-second watchdog quiet while the server is up.
sed "s/^push rates every=.*/push rates every=100/" "$demo" >"$work/steady.dealer"
grep -qx "push rates every=100" "$work/steady.dealer" || fail "the demo data has no rates push to make steady"
start_demo_dealer "$work/steady.dealer"

runner=()
if command -v xvfb-run >/dev/null; then
  # Parallel checks each start their own server: begin the search for a free
  # display number at a random one.
  runner=(env QT_QPA_PLATFORM=xcb QT_FATAL_WARNINGS=1 xvfb-run -a -n $((100 + RANDOM % 800)))
fi
# The run ends when this check has seen what it waits for (the file below),
# not after a fixed time: on a loaded machine the start, the watchdog's
# failed round and its next one may take longer than any such time.
# CORVANT_EXIT_AFTER_MS only bounds a run that goes wrong.
CORVANT_RECONNECT_AFTER_MS=3000 CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=120000 CORVANT_EXIT_WHEN="$work/done" \
  CORVANT_DUMP_UI="$work/ui.txt" \
  "${runner[@]}" "$terminal" -L"demo" -P"demo" >/dev/null 2>"$work/terminal.err" &
run=$!
trap 'kill "$run" 2>/dev/null || true; cleanup' EXIT
started=$(log_line_after 'startup: done' 0)

stop_dealer
closed=$(log_line_after ': closed' "$started")
lost=$(log_line_after 'indicator: Нет соединения' "$started")
# The indicator's timer ticks every 2 s: the loss shows within a tick of the
# terminal seeing its connection close. Both times come from the terminal's
# own log (to the second), so neither this script's polling nor the dealer's
# shut-down on a loaded machine counts.
secs() {
  local h m s
  IFS=: read -r h m s <<<"$(sed -n "$1p" "$brimla" | grep -o '[0-9][0-9]:[0-9][0-9]:[0-9][0-9]' | head -1)"
  echo $((10#$h * 3600 + 10#$m * 60 + 10#$s))
}
gap=$(( ($(secs "$lost") - $(secs "$closed") + 86400) % 86400 ))
[ "$gap" -le 3 ] || fail "the loss was shown $gap s after the connection closed: $(sed -n "${closed}p;${lost}p" "$brimla")"
# The watchdog tried while the server was away (every attempt fails at once on
# a closed port) ...
failed=$(log_line_after 'reconnect: attempt reserve 30000: failed' "$started")
# Between its rounds the indicator says when the next comes: the watchdog's
# limit (3 s here) after the round that failed.
next=$(log_line_after 'indicator: Нет соединения. Следующая попытка в ' "$failed")
at=$(sed -n "${next}p" "$brimla" | grep -o 'попытка в [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' | grep -o '[0-9:]*$')
IFS=: read -r h m s <<<"$at"
wait=$(( (10#$h * 3600 + 10#$m * 60 + 10#$s - $(secs "$next") + 86400) % 86400 ))
[ "$wait" -le 4 ] || fail "the next attempt said to come $wait s later: $(sed -n "${next}p" "$brimla")"
start_dealer "$work/steady.dealer" --port "$port"
# ... and gets through once it is back.
back=$(log_line_after 'reconnect: attempt main 10000: connected' "$failed")
# The indicator's tick may log the connection before the attempt logs it:
# the come-back is any line of it after the failed round.
shown=$(log_line_after 'indicator: Есть соединение' "$failed")
[ "$shown" -gt "$lost" ] || fail "the indicator did not come back"
grep -q "logged on with login 'demo'" "$work/dealer.log" || fail "no logon at the restarted server"
touch "$work/done"

wait "$run" || fail "the run failed: $(cat "$work/terminal.err")"
if grep -i 'thread' "$work/terminal.err"; then fail "a Qt thread warning"; fi
grep -qx 'title Corvant Pro - 4.5 - .* - Account #100001' "$work/ui.txt" || fail "title: $(grep '^title' "$work/ui.txt")"
grep -qx 'indicator Есть соединение' "$work/ui.txt" || fail "indicator: $(grep '^indicator' "$work/ui.txt")"
echo ok
