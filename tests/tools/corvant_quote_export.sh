#!/usr/bin/env bash
# The terminal's quote export, logged on to the local dealing server: its
# DDE socket lists the instrument, its exporter's listener sends the
# endpoint and the table, and the menu command is alive.
set -euo pipefail
source "$(dirname "$0")/lib/terminal.sh" "$1"

cat > "$work/data.dealer" <<'DATA'
account 7 pw number=7 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853
profile * SEND_RATE_INSTRUMENT ""
push rates every=250
DATA
start_dealer "$work/data.dealer"
point_at_dealer
export CORVANT_EXPORT_PORT=$((20000 + RANDOM % 20000))
sock="$XDG_RUNTIME_DIR/corvant/dde"

CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=8000 CORVANT_DUMP_UI="$work/ui.txt" \
  "$terminal" -L7 -Ppw >"$work/terminal.out" 2>&1 &
terminal_pid=$!
wait_until [ -S "$sock" ] || true
[ -S "$sock" ] || fail "no DDE socket: $(tail -20 "$work/terminal.out")"
out=$("$probe" dde --socket "$sock" "WILDCONNECT")
[ "$out" = $'PAIR VA2000 EUR/USD\nEND' ] || fail "wildconnect: $out"
read=""
for _ in $(seq 50); do
  read=$(kept "$probe" export read --for 500 | head -1) && [ "$read" = "bytes=64" ] && break
  sleep 0.1
done
[ "$read" = "bytes=64" ] || fail "listener: $read"
wait "$terminal_pid" || fail "terminal: $(tail -20 "$work/terminal.out")"
grep -q '^item 32858 .* enabled$' "$work/ui.txt" || fail "32858: $(grep '^item 32858 ' "$work/ui.txt")"
[ ! -e "$sock" ] || fail "the socket stayed after the run"
echo ok
