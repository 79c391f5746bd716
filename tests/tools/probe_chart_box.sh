#!/usr/bin/env bash
# corvant-probe chart box: the four box-chart kinds on short price paths,
# a build in two steps giving what one build gives, unusable parameters,
# and a bad bars file.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
probe="$1/corvant-probe"
data="$CORVANT_TEST_DATA_DIR/chart/box"
fail() { echo "FAIL: $*"; exit 1; }

# expect NAME EXPECTED-LINES ARGS...: the last lines of the output.
expect() {
  local name="$1" want="$2"
  shift 2
  local out
  out=$("$probe" chart box "$@") || fail "$name: exit $?"
  local n
  n=$(printf '%s\n' "$want" | wc -l)
  local got
  got=$(printf '%s\n' "$out" | tail -n "$n" | cut -d' ' -f3-)
  [ "$got" = "$want" ] || fail "$name: got
$out
wanted (last $n lines)
$want"
}

expect "P&F" "1.23420 1.23600 1.23420 1.23600
1.23540 1.23540 1.23300 1.23300" --kind pf --bars "$data/pf.csv" --pip 0.0001 --settings 6,3,40,100,3
expect "P&F on a box level" "1.23420 1.23600 1.23420 1.23600
1.23540 1.23540 1.23300 1.23300" --kind pf --bars "$data/pf_exact.csv"
expect "Renko" "1.20400 1.20800 1.20400 1.20800
1.20800 1.21200 1.20800 1.21200" --kind renko --bars "$data/renko.csv"
expect "line break" "1.20200 1.20200 1.19900 1.19900" --kind linebreak --bars "$data/linebreak.csv"
expect "Kagi" "1.24000 1.24500 1.23000 1.24500" --kind kagi --bars "$data/kagi.csv" --settings 6,3,40,50,3
expect "Kagi thick down line" "1.24000 1.24000 1.22900 1.22900" --kind kagi --bars "$data/kagi_thick.csv"

# The element line itself: local date and time, then the four prices.
first=$("$probe" chart box --kind renko --bars "$data/renko.csv" | head -1)
[ "$first" = "2009-03-04 10:00:00 1.20000 1.20400 1.20000 1.20400" ] || fail "element line: $first"

# A build from the first N bars, then an update from all, for every N.
for pair in "pf pf.csv 6,3,40,100,3" "pf pf_exact.csv 6,3,40,100,3" "renko renko.csv 6,3,40,100,3" \
            "linebreak linebreak.csv 6,3,40,100,3" "kagi kagi.csv 6,3,40,50,3" "kagi kagi_thick.csv 6,3,40,100,3"; do
  set -- $pair
  full=$("$probe" chart box --kind "$1" --bars "$data/$2" --settings "$3")
  bars=$(grep -vc '^time' "$data/$2")
  for n in $(seq 0 "$bars"); do
    two=$("$probe" chart box --kind "$1" --bars "$data/$2" --settings "$3" --update-from "$n")
    [ "$two" = "$full" ] || fail "$1 $2 --update-from $n:
$two
full build:
$full"
  done
done

# Unusable parameters return at once.
for kind in pf renko kagi linebreak; do
  timeout 5 "$probe" chart box --kind $kind --bars "$data/pf.csv" --settings 0,0,0,0,0 >/dev/null ||
    fail "$kind with zero settings: exit $?"
  out=$(timeout 5 "$probe" chart box --kind $kind --bars "$data/pf.csv" --pip 0) || fail "$kind with pip 0: exit $?"
  [ -z "$out" ] || fail "$kind with pip 0 printed: $out"
done

# A bad line is refused with its number.
if err=$("$probe" chart box --kind pf --bars "$data/bad_line.csv" 2>&1); then fail "a bad line was accepted"; fi
case "$err" in *"bad_line.csv:3:"*) ;; *) fail "bad line: $err" ;; esac
if ! fails_cleanly "$probe" chart box --kind pf --bars "$data/missing.csv"; then fail "a missing file was accepted"; fi
echo ok
