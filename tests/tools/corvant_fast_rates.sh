#!/usr/bin/env bash
# The terminal under a fast rates stream: the local dealer pushes a rates
# message every 2 ms (500 a second; 50 in a sanitizer build) for about 20 s
# to the terminal logged on offscreen, then stops (sending what it queued
# before it closes, so its last push reaches the terminal however loaded the
# machine is). The rates board comes to show the dealer's last pushed tick
# (the latest prices, nothing of the end of the stream lost or left behind a
# backlog); the check waits for that in
# the terminal's dumps, taken every quarter second, and says when it came.
# How fast the board keeps up is measured by the rates road's benchmarks
# (BM_RatesStreamDrain), not here.
set -euo pipefail
source "$(dirname "$0")/lib/terminal.sh" "$1"
brimla="$CORVANT_HOME/Brimla.log"

# A sanitizer build takes rates messages several times slower than 500 a
# second: there the stream comes every 20 ms, down the same paths, so that
# the messages still in the connection when the dealer stops are few.
every=2
[[ "$(ldd "$terminal" 2>/dev/null)" == *lib[at]san* ]] && every=20
sed "s/^push rates every=.*/push rates every=$every/" "$demo" >"$work/fast.dealer"
grep -qx "push rates every=$every" "$work/fast.dealer" || fail "the demo data has no rates push to speed up"
start_demo_dealer "$work/fast.dealer"

# From 20 s after the start-up a dump every 250 ms, for as long as the check
# may wait; the terminal is ended once a dump shows the last push.
wait_s=${CORVANT_CHECK_WAIT_S:-120}
steps=""
for ((t = 20000; t <= 20000 + wait_s * 1000; t += 250)); do steps+="$t:dump $work/ui.$t;"; done
CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=$((20000 + wait_s * 1000 + 1000)) CORVANT_STEPS="$steps" \
  "$terminal" -L"demo" -P"demo" >/dev/null 2>"$work/terminal.err" &
run=$!
stop_at_exit "$run"
wait_until started "$run" || true
kill -0 "$run" 2>/dev/null || fail "the terminal ended early: $(cat "$work/terminal.err")"
grep -q 'startup: done' "$brimla" || fail "the terminal did not start: $(tail -20 "$brimla")"
# The stream runs for 19 s of the terminal's life; the dumps start after it.
sleep 19
stop_dealer
pushed=$(sed -n 's/^dealer: last pushed rates at \(.*\)$/\1/p' "$work/dealer.log" | tail -1)
[ -n "$pushed" ] || fail "the dealer logged no last push"

# The newest tick of the rates board in a dump.
newest() { sed -n 's/^rates [^ ]* [^ ]* [^ ]* \(.*\)$/\1/p' "$1" | sort | tail -1; }
seen=""
caught_up() {
  local f
  for f in "$work"/ui.*; do
    [ -e "$f" ] && [ "$(newest "$f")" = "$pushed" ] && seen="$f" && return 0
  done
  ! kill -0 "$run" 2>/dev/null
}
wait_until caught_up || true
caught_up || true  # the dumps written just before the terminal ended
if [ -z "$seen" ]; then
  last=$(ls "$work"/ui.* 2>/dev/null | sort -t. -k2 -n | tail -1)
  [ -n "$last" ] || fail "no dump written: $(cat "$work/terminal.err")"
  grep -q '^rates ' "$last" || fail "no rates board rows in the dump: $(cat "$last")"
  fail "the board's newest tick ($(newest "$last")) never became the dealer's last push ($pushed)"
fi
echo "ok: the board showed the last push ($pushed) in the dump at ${seen##*.} ms after the start-up"
