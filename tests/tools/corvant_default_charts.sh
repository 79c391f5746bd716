#!/usr/bin/env bash
# A new program folder logged on to the local dealing server, offscreen, as
# a new user meets the charts: within 5 s the UI dump shows the chart of the
# first welcome screen, and (after a click on its tab) the chart of the
# second, each on the first instrument at one hour with bars drawn.
set -euo pipefail
tools="$1"
terminal="$tools/../app/corvant"
root="$CORVANT_TEST_DATA_DIR/../.."
dir=$(mktemp -d)
dealer_pid=""
trap '[ -n "$dealer_pid" ] && kill "$dealer_pid" 2>/dev/null; [ -z "${KEEP:-}" ] && rm -rf "$dir"' EXIT
export XDG_RUNTIME_DIR="$dir/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $1"; [ -f "$dir/run.log" ] && tail -20 "$dir/run.log"; exit 1; }

"$tools/corvant-dealer/corvant-dealer" --port 0 --data "$root/tools/corvant-dealer/demo/demo.dealer" >"$dir/dealer.log" 2>&1 &
dealer_pid=$!
source "$(dirname "$0")/lib/wait.sh"
dealer_port() { sed -n 's/^dealer: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$dir/dealer.log" | grep .; }
wait_until dealer_port >/dev/null || true
port=$(dealer_port || true)
[ -n "$port" ] || fail "the dealer did not start"
export CORVANT_HOME="$dir/home"
mkdir -p "$CORVANT_HOME"
printf '[system]\nip main=127.0.0.1\nip res=127.0.0.1\nport main=%s\nport res=%s\n' "$port" "$port" >"$CORVANT_HOME/Velmora.ini"

steps="4500:dump $dir/quotes.txt;4600:shot $dir/quotes.png;5000:dump $dir/charts.txt;5100:shot $dir/charts.png"
CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=5500 CORVANT_SELECT_SCREENS="4650:1" CORVANT_STEPS="$steps" \
  "$terminal" -L"demo" -P"demo" >"$dir/run.log" 2>&1 || fail "logged-in run failed"
for screen in quotes charts; do
  line=$(grep '^chart ' "$dir/$screen.txt" || true)
  [ "$(wc -l <<<"$line")" = 1 ] || fail "$screen: one chart expected: $line"
  # chart REFID BARS PAINTER | CAPTION
  read -r _ _ bars painter _ caption <<<"$line"
  [ "$bars" -gt 100 ] || fail "$screen: no bars: $line"
  [ "$painter" = graph ] || fail "$screen: still $painter: $line"
  grep -q 'EUR' <<<"$caption" || fail "$screen: no instrument: $line"
  grep -q 'ЧАС' <<<"$caption" || fail "$screen: not one hour: $line"
done
grep -q '^title .* - Графики - ' "$dir/charts.txt" || fail "the charts screen not shown: $(grep '^title' "$dir/charts.txt")"
echo ok
