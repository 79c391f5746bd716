#!/usr/bin/env bash
# corvant-dealer refuses at load a data file it could not serve: an
# instrument whose pip the tick coder cannot count points in (below about
# 4.7e-10, or so large that no point rounds to 1) is named with its line on
# standard error, exit 1, nothing listening; the pips at the coder's edges
# load and the dealer serves.
set -uo pipefail
source "$(dirname "$0")/lib/wait.sh"
dealer="$1/corvant-dealer/corvant-dealer"
work=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

while IFS='|' read -r pips why; do
  printf 'account 1 pw\ninstrument 7 TINY pips=%s bid=1 ask=1\n' "$pips" > "$work/bad.dealer"
  "$dealer" --port 0 --data "$work/bad.dealer" > "$work/out" 2> "$work/err"
  rc=$?
  [ "$rc" = 1 ] || fail "pips=$pips: exit $rc"
  grep -qF "bad.dealer: line 2: instrument 7 TINY: pips $pips is too $why" "$work/err" ||
    fail "pips=$pips: not named: $(cat "$work/err")"
  ! grep -q 'listening' "$work/out" || fail "pips=$pips: it listened"
done <<'CASES'
4e-10|small
1e-300|small
3|large
CASES

printf 'account 1 pw\ninstrument 7 FINE pips=4.7e-10 bid=1 ask=1\n' > "$work/fine.dealer"
"$dealer" --port 0 --data "$work/fine.dealer" > "$work/out" 2>&1 &
pid=$!
came() { grep -q 'listening on' "$work/out" || ! kill -0 "$pid" 2>/dev/null; }
wait_until came
grep -q 'listening on' "$work/out" || fail "the finest pip did not load: $(cat "$work/out")"
[ "$failed" = 0 ] && echo ok
exit "$failed"
