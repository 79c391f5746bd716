#!/usr/bin/env bash
# corvant-probe barcache and import: a file made, appended and extended from
# outside, a refused overlap that leaves the file byte for byte, plans, and
# rates archives (written by Python's zip writer) imported once, again
# without change, refused with their line number, and refused by a full
# disk without leaving an empty file.
set -euo pipefail
probe="$1/corvant-probe"
data="$CORVANT_TEST_DATA_DIR/data"
export CORVANT_HOME=$(mktemp -d)
trap 'rm -rf "$CORVANT_HOME"' EXIT
fail() { echo "$*"; exit 1; }
f="$CORVANT_HOME/t.qva"

"$probe" barcache new "$f" > /dev/null
[ "$(od -An -c "$f" | tr -s ' ')" = " q v s k 001 \0 \0 \0" ] || fail "new file: $(od -An -c "$f")"
"$probe" barcache append "$f" 150 300 150,1,2,0.5,1.5,1 300,1,2,0.5,1.5,2 > /dev/null
cp "$f" "$CORVANT_HOME/before"
if "$probe" barcache append "$f" 100 200 100,1,1,1,1,1 2> "$CORVANT_HOME/err"; then fail "an overlap was written"; fi
grep -q KeyCollision "$CORVANT_HOME/err" || fail "no collision reported: $(cat "$CORVANT_HOME/err")"
cmp -s "$f" "$CORVANT_HOME/before" || fail "the refused overlap changed the file"
"$probe" barcache append "$f" 300 400 --extend 300,1,2,0.5,1.5,2 400,1,2,0.5,1.5,3 > /dev/null
"$probe" barcache append "$f" 500 600 > /dev/null
plan=$("$probe" barcache plan "$f" 0 1000 --load | grep -v '^  bar')
expected="gap [0, 150)
stored [150, 400) @8 bars=3
gap [400, 500)
stored [500, 600) @168 bars=0
gap [600, 1000)"
[ "$plan" = "$expected" ] || fail "plan: $plan"
"$probe" barcache dump "$f" | grep -q '^last segment @168$' || fail "last segment: $("$probe" barcache dump "$f")"

# Import: one segment over January 2008 of instrument 5, 1-minute period.
db="$CORVANT_HOME/DB/BARS_005_001.qvb"
out=$("$probe" import "$data/2008_1-EURUSD-1M.txt.zip" --instruments 3=GBP/USD,5=EUR/USD)
echo "$out" | grep -q '^imported .* as BARS_005_001 \[2008/1, 2008/2)$' || fail "import: $out"
echo "$out" | grep -q '^segment @8 first=1199145600 (2008-01-01 00:00:00) last=1201824000 (2008-02-01 00:00:00) count=96 flags=2 imported$' ||
  fail "segment: $out"
cp "$db" "$CORVANT_HOME/imported"
"$probe" import "$data/2008_1-EURUSD-1M.txt.zip" --instruments 5=EUR/USD > /dev/null
cmp -s "$db" "$CORVANT_HOME/imported" || fail "a second import changed the file"

out=$("$probe" import "$data/2008_2-EURUSD-1H.txt.zip" --instruments 5=EUR/USD) && fail "a malformed archive imported"
echo "$out" | grep -q '^line 5$' || fail "no line number: $out"
[ ! -e "$CORVANT_HOME/DB/BARS_005_060.qvb" ] || [ "$(stat -c %s "$CORVANT_HOME/DB/BARS_005_060.qvb")" = 8 ] ||
  fail "a refused archive left bars"
out=$("$probe" import "$data/2008_1-EURUSD-1M.txt.zip" --instruments 7=USD/JPY) && fail "an unknown instrument imported"

# A disk that takes nothing more (a file-size limit of 0, which fails writes
# as a full disk does): the import says why and leaves no empty bar file.
# (Not under the thread sanitizer: its runtime ends the program at that
# limit even where the program ignores SIGXFSZ.)
if [[ "$(ldd "$probe" 2>/dev/null)" != *libtsan* ]]; then
  rm -rf "$CORVANT_HOME/DB"
  set +e
  out=$( (ulimit -f 0; "$probe" import "$data/2008_1-EURUSD-1M.txt.zip" --instruments 5=EUR/USD) 2>&1)
  status=$?
  set -e
  [ "$status" = 1 ] || fail "an import on a full disk exited $status: $out"
  grep -q "File too large" <<<"$out" || fail "no reason: $out"
  [ -z "$(ls -A "$CORVANT_HOME/DB" 2>/dev/null)" ] || fail "left behind: $(ls -la "$CORVANT_HOME/DB")"
fi
echo ok
