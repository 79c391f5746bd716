#!/usr/bin/env bash
# corvant-probe script run / eval with the built-ins: argument counts, fast
# averages started late, regression, PRINT to the output or to script files,
# and user functions from a folder.
set -euo pipefail
probe="$1/corvant-probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

bars() {  # bars N [closes...]: N one-minute bars, the given closes first, then rising
  local n=$1; shift
  local closes=("$@")
  for ((i = 0; i < n; i++)); do
    local c=${closes[$i]:-$((100 + i))}
    printf '2024-01-02 %02d:%02d:00,%s,%s,%s,%s,1\n' $((i / 60)) $((i % 60)) "$c" "$c" "$c" "$c"
  done
}

# The argument count check names the built-in.
if "$probe" script eval 'ABSVALUE(1, 2)' 2> "$work/err"; then fail "ABSVALUE(1, 2) ran"; fi
grep -qx 'run error: bar=0 kind=EL_Exception_ExecutionError text=AbsValue: Arg count mismath - 1 insted of 2' "$work/err" \
  || fail "$(cat "$work/err")"
[ "$("$probe" script eval 'NumToStr(3.14159, 2)')" = 3.14 ] || fail NumToStr
[ "$(timeout 10 "$probe" script eval 'Factorial(100000000000000000000)')" = inf ] || fail Factorial
[ "$(timeout 10 "$probe" script eval 'DayOfMonth(100000000000000000000)')" = 0 ] || fail DayOfMonth

# A fast average first called at bar 20 agrees with the plain one from there on.
bars 60 > "$work/rising.csv"
printf 'If CurrentBar > 20 Then Begin Plot1(AverageFC(C, 10)); Plot2(Average(C, 10)); End;' > "$work/fc.txt"
out=$("$probe" script run "$work/fc.txt" "$work/rising.csv")
[ "$(sed -n 21p <<< "$out")" = "19,20,,,," ] || fail "bar 19: $out"
awk -F, 'NR > 21 { if ($3 == "" || $3 - $4 > 1e-9 || $4 - $3 > 1e-9) exit 1 }' <<< "$out" || fail "fc: $out"
[ "$(sed -n 22p <<< "$out")" = "20,21,115.5,115.5,," ] || fail "bar 20: $out"

# Regression over closes 1, 3, 2, 5, 4 to target bars 0, 1 and -1.
bars 5 1 3 2 5 4 > "$work/five.csv"
printf 'Plot1(LinearRegValueFC(C, 5, 0)); Plot2(LinearRegValueFC(C, 5, 1)); Plot3(LinearRegValueFC(C, 5, -1));' \
  > "$work/lr.txt"
last=$("$probe" script run "$work/lr.txt" "$work/five.csv" | tail -1)
awk -F, '{ d1 = $3 - 4.6; d2 = $4 - 3.8; d3 = $5 - 5.4; if (d1*d1 + d2*d2 + d3*d3 > 1e-20) exit 1 }' <<< "$last" \
  || fail "regression: $last"

# PRINT: to standard error, to --output, or to a script file by FILE.
printf 'If CurrentBar = 2 Then Print(3, "x", C);' > "$work/print.txt"
"$probe" script run "$work/print.txt" "$work/five.csv" > /dev/null 2> "$work/err" || fail "stderr print: $(cat "$work/err")"
[ "$(cat "$work/err")" = "print: 3x3" ] || fail "stderr print: $(cat "$work/err")"
"$probe" script run "$work/print.txt" "$work/five.csv" --output "$work/out.txt" > /dev/null 2> "$work/err" ||
  fail "output print: $(cat "$work/err")"
[ "$(cat "$work/out.txt")" = "3x3" ] && [ ! -s "$work/err" ] || fail "output print"
printf 'Print(File("logs/c.txt"), "c=", C);' > "$work/file.txt"
"$probe" script run "$work/file.txt" "$work/five.csv" --files-dir "$work/FILES" > /dev/null
[ "$(tr -d '\r' < "$work/FILES/logs/c.txt" | tr '\n' ' ')" = "c=1 c=3 c=2 c=5 c=4 " ] || fail "file print"
# A name outside the files folder is refused: FILE gives 4294967295, which
# PRINT prints as a number.
printf 'Print(File("../escape.txt"), "x");' > "$work/refuse.txt"
"$probe" script run "$work/refuse.txt" "$work/five.csv" --files-dir "$work/FILES" > /dev/null 2> "$work/err" ||
  fail "refused FILE: $(cat "$work/err")"
[ ! -e "$work/escape.txt" ] || fail "escaped the files folder"
[ "$(head -1 "$work/err")" = "print: 4.29497e+09x" ] || fail "refused FILE: $(cat "$work/err")"

# User functions from the function folder; nesting without end stops the run.
"$probe" script compile --kind function --name Twice <(printf 'Inputs: X(Numeric); Twice = X * 2;') \
  "$work/fn/Twice.ftl" > /dev/null
"$probe" script compile --kind function --name Deep --functions DEEP <(printf 'Inputs: X(Numeric); Deep = Deep(X + 1);') \
  "$work/fn/Deep.ftl" > /dev/null
[ "$("$probe" script eval 'Twice(21)' --function-dir "$work/fn")" = 42 ] || fail Twice
if "$probe" script eval 'Deep(1)' --function-dir "$work/fn" 2> "$work/err"; then fail "Deep ran"; fi
grep -q 'text=Слишком глубокая вложенность вызовов: DEEP$' "$work/err" || fail "deep: $(cat "$work/err")"
echo "probe script built-ins: ok"
