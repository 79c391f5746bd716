#!/usr/bin/env bash
# corvant-probe wire: framing, resynchronisation, a block from another
# encoder, serialisation and the reply parser, from outside.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
probe="$1/corvant-probe"
export CORVANT_HOME="$(mktemp -d)"
trap 'rm -rf "$CORVANT_HOME"' EXIT
fail() { echo "$*"; exit 1; }

# The numbered query 133 without parameters: 28 bytes.
q=$("$probe" wire serialize query 133)
[ "$q" = "08 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 85 00 00 00 00 00 00 00" ] || fail "query: $q"

# A 300-byte payload is framed in mode 4 and comes back whole, also after
# garbage in front of the frame.
payload=$(for i in $(seq 1 100); do printf '%02x 41 42 ' $((i % 7)); done)
frame=$(echo "$payload" | "$probe" wire encode)
[ "$(echo "$frame" | cut -d' ' -f1-5)" = "00 ef cd ab 04" ] || fail "frame header: $(echo "$frame" | cut -d' ' -f1-9)"
back=$(echo "ff 00 ef 12 $frame" | kept "$probe" wire decode)
[ "$back" = "$(echo $payload)" ] || fail "decode gave: $back"

# A block written by another correct encoder, which orders equal counts the
# other way round, expands to the original bytes.
{ read -r original; read -r block; } < "$CORVANT_TEST_DATA_DIR/protocol/other_tie_order.hex"
[ "$(echo "$block" | "$probe" wire decompress)" = "$original" ] || fail "other encoder's block"
[ "$(echo "$original" | "$probe" wire compress)" != "$block" ] || fail "the tie orders should differ"

# The reply parser: a logon reply, and a damaged one that gives no reply.
logon="03 00 00 00 0b 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 40 e2 01 00 0a 00 00 00 54 4f 4b 00 $(printf '00 %.0s' $(seq 1 35)) 01 00 00 00"
out=$("$probe" wire parse $logon)
echo "$out" | grep -qx 'account=123456 kind=10 access=1 session="TOK"' || fail "logon reply: $out"
if ! fails_cleanly "$probe" wire parse 03 00 00 00 0b 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 40 e2 >/dev/null; then
  fail "a short logon reply must give no reply"
fi
echo ok
