#!/usr/bin/env bash
# The line drops as the terminal closes: the close was accepted, and the
# server goes away while the shut-down runs. The closing terminal begins no
# connection rounds (they once ran their six attempts, 9 s, while the close
# waited for them) and the shut-down runs to its end.
set -euo pipefail
source "$(dirname "$0")/lib/terminal.sh" "$1"
brimla="$CORVANT_HOME/Brimla.log"

# Waits up to 30 s for a line of the terminal's log; prints its line number.
log_line() {
  for _ in $(seq 600); do
    n=$(grep -nF -- "$1" "$brimla" 2>/dev/null | head -1 | cut -d: -f1 || true)
    [ -n "$n" ] && { echo "$n"; return; }
    kill -0 "$run" 2>/dev/null || fail "the terminal ended early: $(tail -20 "$brimla")" >&2
    sleep 0.05
  done
  fail "the terminal's log has no '$1': $(tail -20 "$brimla")" >&2
}

start_demo_dealer
# The run ends when this check makes the file, as a trader's close would.
CORVANT_RECONNECT_AFTER_MS=3000 CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=120000 CORVANT_EXIT_WHEN="$work/done" \
  "$terminal" -L"demo" -P"demo" >/dev/null 2>"$work/terminal.err" &
run=$!
trap 'kill "$run" 2>/dev/null || true; cleanup' EXIT
log_line 'startup: done' >/dev/null

# The server goes and the close comes at once: whichever the terminal sees
# first, no rounds begin once the close was accepted, and rounds begun just
# before it end at their next step.
stop_dealer &
touch "$work/done"
wait "$run" || fail "the run failed: $(cat "$work/terminal.err")"
grep -q 'shutdown: done' "$brimla" || fail "the shut-down did not end: $(tail -20 "$brimla")"
closing=$(grep -nF 'close: no connection rounds begin from now on' "$brimla" | head -1 | cut -d: -f1)
[ -n "$closing" ] || fail "no close: $(tail -20 "$brimla")"
after=$(tail -n +"$closing" "$brimla" | grep -c 'reconnect: attempt .*: \(failed\|connected\)' || true)
[ "$after" -le 1 ] || fail "$after attempts after the close: $(tail -n +"$closing" "$brimla" | grep 'reconnect: \|shutdown: ')"
echo ok
