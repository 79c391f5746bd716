#!/usr/bin/env bash
# A new user's first run: scripts/run on a new program folder starts the
# local dealer with its web folders and the terminal logged on to it, no
# wait for a server holds its windows, and no box interrupts the start (no "[Corvant Pro]" line on standard error, where
# a steered run's boxes go); meanwhile the order window's market buy at its
# default amount on the demo account is filled.
set -euo pipefail
tools="$1"
root="$CORVANT_TEST_DATA_DIR/../.."
dir=$(mktemp -d)
run=""
trap '[ -n "$run" ] && kill "$run" 2>/dev/null; rm -rf "$dir"' EXIT
export XDG_RUNTIME_DIR="$dir/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export CORVANT_HOME="$dir/home"
fail() { echo "$1"; exit 1; }
source "$(dirname "$0")/lib/wait.sh"

CORVANT_BUILD_DIR="$tools/.." CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=8000 CORVANT_DUMP_UI="$dir/ui.txt" \
  "$root/scripts/run" >"$dir/run.out" 2>"$dir/run.err" &
run=$!
ready() {
  { grep -q '^dealer: listening on ' "$CORVANT_HOME/dealer.log" 2>/dev/null &&
    grep -q 'startup: done' "$CORVANT_HOME/Brimla.log" 2>/dev/null; } || ! kill -0 "$run" 2>/dev/null
}
wait_until ready || true
port=$(sed -n 's/^dealer: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$CORVANT_HOME/dealer.log" 2>/dev/null || true)
[ -n "$port" ] || fail "no dealer: $(cat "$dir/run.out" "$dir/run.err")"

# The order window as the instruments menu opens it: no amount given, so
# the default one; Buy at the market.
out=$("$tools/corvant-uiprobe" order-dialog --port "$port" --login demo --password demo \
      --instrument 1 --do "press 1006" --do "wait 1500" 2>&1) || fail "order window: $out"
wait "$run" || fail "scripts/run failed: $(cat "$dir/run.out" "$dir/run.err")"
run=""

grep -q '^run: local dealing server on 127\.0\.0\.1:[0-9]*, web folders at http://127\.0\.0\.1:' "$dir/run.out" ||
  fail "no web folders: $(cat "$dir/run.out")"
! grep -q '\[Corvant Pro\]' "$dir/run.err" || fail "a box on the first run: $(grep '\[Corvant Pro\]' "$dir/run.err")"
grep -qx 'indicator Есть соединение' "$dir/ui.txt" || fail "not connected: $(grep '^indicator' "$dir/ui.txt")"
grep -q 'order [0-9]* filled: buy [0-9]* EUR/USD' "$CORVANT_HOME/dealer.log" ||
  fail "the default buy was not filled: $out $(grep -i 'order' "$CORVANT_HOME/dealer.log")"
! grep -q 'press OK' "$dir/run.out" || fail "told to press OK where no window is: $(cat "$dir/run.out")"
# The downloads of the start (the server list, the parameter update) and
# its requests waited on workers: none held the windows.
! grep -q 'holds the windows' "$CORVANT_HOME/Brimla.log" ||
  fail "a wait held the windows: $(grep 'holds the windows' "$CORVANT_HOME/Brimla.log")"

# A proxy the trader set (not in use) outlives the next run, whose dealer
# listens on another port: the run points "[system]" at it and leaves the
# rest of the file alone.
sed -i 's/^login=.*/login=keptproxyuser/; s/^addr=.*/addr=10.1.2.3/' "$CORVANT_HOME/Velmora.ini"
tr -d '\r' <"$CORVANT_HOME/Velmora.ini" | grep -qx 'login=keptproxyuser' || fail "no proxy section: $(cat "$CORVANT_HOME/Velmora.ini")"

# With a display (here one the offscreen platform never opens) and
# CORVANT_AUTOLOGIN no login window is shown either: nobody is told to
# press OK.
DISPLAY=:corvant-none CORVANT_BUILD_DIR="$tools/.." CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=1000 \
  "$root/scripts/run" >"$dir/run.out" 2>"$dir/run.err" || fail "scripts/run failed: $(cat "$dir/run.out" "$dir/run.err")"
grep -q '^run: starting the terminal, logged in as demo by itself' "$dir/run.out" || fail "autologin: $(cat "$dir/run.out")"
! grep -q 'press OK' "$dir/run.out" || fail "told to press OK with CORVANT_AUTOLOGIN: $(cat "$dir/run.out")"
settings=$(tr -d '\r' <"$CORVANT_HOME/Velmora.ini")
grep -qx 'login=keptproxyuser' <<<"$settings" && grep -qx 'addr=10.1.2.3' <<<"$settings" ||
  fail "the proxy set before the run was lost: $(cat "$CORVANT_HOME/Velmora.ini")"
grep -qx "port main=$(sed -n 's/^dealer: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$CORVANT_HOME/dealer.log")" \
  <<<"$settings" || fail "not pointed at the new dealer: $(cat "$CORVANT_HOME/Velmora.ini")"
echo ok
