#!/usr/bin/env bash
# The terminal keeps up with a fast rates stream: the local dealer pushes a
# rates message every 2 ms (500 a second) for about 20 s to the terminal
# logged on offscreen. At the end the rates board's newest tick is within 1 s
# of the dealer's last push (the board shows the latest prices, not a backlog), and
# no pass of the data manager found more than a few seconds of the stream
# waiting.
set -euo pipefail
source "$(dirname "$0")/lib/dealer.sh" "$1"
terminal="$1/../app/corvant"
demo="$CORVANT_TEST_DATA_DIR/../../tools/corvant-dealer/demo/demo.dealer"
export XDG_RUNTIME_DIR="$work/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
brimla="$CORVANT_HOME/Brimla.log"

# An address sanitizer build runs a few times slower: the stream comes at a
# fifth of the rate, the bounds stay.
every=2
[[ "$(ldd "$terminal" 2>/dev/null)" == *libasan* ]] && every=10
sed "s/^push rates every=.*/push rates every=$every/" "$demo" >"$work/fast.dealer"
grep -qx "push rates every=$every" "$work/fast.dealer" || fail "the demo data has no rates push to speed up"
start_dealer "$work/fast.dealer"
printf '[system]\nip main=127.0.0.1\nip res=127.0.0.1\nport main=%s\nport res=%s\n' "$port" "$port" >"$CORVANT_HOME/Velmora.ini"

# The board is dumped 20 s after the start-up; the dealer stops a second
# before, so that its last push is the last the terminal could have shown
# (pushes during the terminal's shut-down would only widen the gap).
CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=20000 CORVANT_DUMP_UI="$work/ui.txt" \
  "$terminal" -L"demo" -P"demo" >/dev/null 2>"$work/terminal.err" &
run=$!
trap 'kill "$run" 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 600); do
  grep -q 'startup: done' "$brimla" 2>/dev/null && break
  kill -0 "$run" 2>/dev/null || fail "the terminal ended early: $(cat "$work/terminal.err")"
  sleep 0.05
done
grep -q 'startup: done' "$brimla" || fail "the terminal did not start: $(tail -20 "$brimla")"
sleep 19
stop_dealer
wait "$run" || fail "the run failed: $(cat "$work/terminal.err")"

# Milliseconds since the epoch of "YYYY-MM-DD HH:MM:SS.mmm" (UTC).
millis() { echo $(( $(date -u -d "${1% *} ${1#* }" +%s%N) / 1000000 )); }

grep -q '^rates ' "$work/ui.txt" || fail "no rates board rows in the dump: $(cat "$work/ui.txt")"
newest=$(sed -n 's/^rates [^ ]* [^ ]* [^ ]* \(.*\)$/\1/p' "$work/ui.txt" | sort | tail -1)
pushed=$(sed -n 's/^dealer: last pushed rates at \(.*\)$/\1/p' "$work/dealer.log" | tail -1)
[ -n "$pushed" ] || fail "the dealer logged no last push"
behind=$(( $(millis "$pushed") - $(millis "$newest") ))
waited=$(sed -n 's/.*rates: at most \([0-9]*\) pushed messages waited to be taken.*/\1/p' "$brimla" | sort -n | tail -1)
[ -n "$waited" ] || fail "no high-water mark of the pushed messages in the log: $(tail -20 "$brimla")"
# A thread sanitizer build runs several times slower: the stream still goes
# through every path it takes (and the sanitizer checks them), but how far
# the board keeps up says nothing about the terminal there.
if [[ "$(ldd "$terminal" 2>/dev/null)" == *libtsan* ]]; then
  echo "ok (thread sanitizer build, no bounds): board $behind ms behind the last push, at most $waited messages waited"
  exit 0
fi
[ "$behind" -le 1000 ] && [ "$behind" -ge -1000 ] ||
  fail "the board's newest tick ($newest) is $behind ms behind the dealer's last push ($pushed)"

# A quiet run finds 150-250; a loaded machine whose GUI thread is slow at
# start-up (the data manager's sends wait for it) a few seconds' worth. Before,
# the backlog grew for as long as the stream ran (tens of thousands).
[ "$waited" -le 2500 ] || fail "up to $waited pushed messages waited to be taken"
echo "ok: board $behind ms behind the last push, at most $waited messages waited"
