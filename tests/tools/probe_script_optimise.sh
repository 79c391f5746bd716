#!/usr/bin/env bash
# corvant-probe script optimise: a signal's inputs optimised over ranges the
# way a strategy's recalculation does it.
set -euo pipefail
probe="$1/corvant-probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Six daily bars opening at 1, 2, ... 6.
for i in 0 1 2 3 4 5; do
  printf '2024-01-0%d,%d,%d.5,%d,%d.25\n' $((i + 1)) $((i + 1)) $((i + 1)) $((i + 1)) $((i + 1))
done > "$work/bars.csv"

# The entry's bar follows LEN, the exit is fixed: the earlier entry earns more.
# K changes nothing, so passes that differ only in K earn the same.
cat > "$work/S.txt" <<'EOF'
Inputs: LEN(1), K(10);
Arrays: A[2](0);
If CurrentBar = LEN Then Buy ("L") next bar at market;
If CurrentBar = 4 Then ExitLong ("X") next bar at market;
If LEN = 2 And K = 99 And CurrentBar = 3 Then A[5] = 1;
EOF
optimise() { "$probe" script optimise --signal "$work/S.txt" "$work/bars.csv" "$@"; }
# "VALUES money" of every pass, one a line.
passes() { sed -n 's/^  [0-9]* \(.*\) : money=\([^ ]*\) .*/\1 \2/p'; }
line() { grep -qxF -- "$1" <<< "$2" || fail "no line '$1' in: $2"; }

# Tenth steps: 11 passes announced and run, the last at exactly 2.
out=$(optimise --range S.LEN=1..2:0.1)
line "pass_count 11" "$out"
line "passes 11" "$out"
[ "$(passes <<< "$out" | tail -1)" = "S.LEN=2 2e+05" ] || fail "last pass: $out"
line "best_pass 1" "$out"
line "  S.LEN=1" "$out"
line "  S.K=10" "$out"
line "completed true" "$out"

# Passes that earn the same: the first stays best. (An input text that is a
# range is optimised like --range.)
out=$(optimise --input S.K=5..1:-2)
[ "$(passes <<< "$out" | tr '\n' ,)" = "S.K=5 3e+05,S.K=3 3e+05,S.K=1 3e+05," ] || fail "equal passes: $out"
line "best_pass 1" "$out"
line "  S.K=5" "$out"

# Two ranges run as an odometer, the last input (by name) fastest; the best
# entry is the earliest, applied and run once more.
out=$(optimise --range S.LEN=3..1:-1 --range s.k=10..30:10)
line "pass_count 9" "$out"
[ "$(passes <<< "$out" | cut -d' ' -f1,2 | tr '\n' ,)" = \
  "S.K=10 S.LEN=3,S.K=10 S.LEN=2,S.K=10 S.LEN=1,S.K=20 S.LEN=3,S.K=20 S.LEN=2,S.K=20 S.LEN=1,S.K=30 S.LEN=3,S.K=30 S.LEN=2,S.K=30 S.LEN=1," ] ||
  fail "order: $out"
line "best_pass 3" "$out"
line "  S.LEN=1" "$out"
line "  S.K=10" "$out"
grep -q "^final money=3e+05 points=30000 " <<< "$out" || fail "final: $out"

# Parameters go by signal (in --signal order) before input names.
printf 'Inputs: A(1); Value1 = A;' > "$work/T.txt"
out=$(optimise --signal "$work/T.txt" --range T.A=1..2:1 --range S.LEN=1..2:1)
[ "$(passes <<< "$out" | cut -d' ' -f1,2 | tr '\n' ,)" = "S.LEN=1 T.A=1,S.LEN=1 T.A=2,S.LEN=2 T.A=1,S.LEN=2 T.A=2," ] ||
  fail "signal order: $out"

# The same as JSON.
json=$(optimise --range S.LEN=3..1:-1 --range S.K=10..30:10 --json)
python3 - "$json" <<'EOF' || fail "json: $json"
import json, sys
j = json.loads(sys.argv[1])
assert j["pass_count"] == 9 and len(j["passes"]) == 9, j
assert [(p["values"]["S.K"], p["values"]["S.LEN"]) for p in j["passes"][:4]] == [(10, 3), (10, 2), (10, 1), (20, 3)]
assert j["passes"][2]["pass"] == 3 and j["passes"][2]["figures"]["money"] == 300000
assert j["best_pass"] == 3 and j["inputs"] == {"S.K": "10", "S.LEN": "1"}
assert j["final"]["money"] == 300000 and j["final"]["events"] == 2 and j["completed"] is True
EOF

# A failing pass ends the optimisation: the best before it is applied, there
# is no final run, and the exit status says so.
set +e
out=$(optimise --range S.LEN=3..1:-1 --input S.K=99)
rc=$?
set -e
[ "$rc" = 1 ] || fail "failed pass: exit $rc"
line "passes 1" "$out"
line "best_pass 1" "$out"
line "  S.LEN=3" "$out"
line "final none" "$out"
line "completed false" "$out"
grep -q "^failed at bar 2: EL_Exception_ExecutionError" <<< "$out" || fail "failure: $out"

# Bad ranges are refused before anything runs.
for bad in S.NOPE=1..2:1 S.LEN=5 LEN=1..2:1; do
  set +e
  optimise --range "$bad" > /dev/null 2> "$work/err"
  rc=$?
  set -e
  [ "$rc" = 2 ] || fail "$bad: exit $rc: $(cat "$work/err")"
done
grep -q "no input LEN" "$work/err" || fail "message: $(cat "$work/err")"
echo ok
