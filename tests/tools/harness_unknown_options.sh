#!/usr/bin/env bash
# Every harness refuses an option it does not know: exit 2, the option named
# and the command's usage on standard error, nothing run (nothing on
# standard output). A renamed option is such an option. Options the usage
# names, values that look like numbers and the common options of the
# uiprobe still pass.
set -uo pipefail
probe="$1/corvant-probe"
uiprobe="$1/corvant-uiprobe"
dealer="$1/corvant-dealer/corvant-dealer"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CORVANT_HOME="$work/home"
mkdir -p "$CORVANT_HOME"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
printf 'time,open,high,low,close\n1230768000,1.3,1.31,1.29,1.305\n' > "$work/bars.csv"
printf 'Plot1(Close);' > "$work/ind.txt"

# refused OPTION USAGE-TEXT COMMAND...: exit 2, OPTION and USAGE-TEXT on
# standard error, standard output empty.
refused() {
  local option="$1" usage="$2"
  shift 2
  "$@" > "$work/out" 2> "$work/err"
  local rc=$?
  [ "$rc" = 2 ] || fail "$*: exit $rc"
  grep -qF -- "$option" "$work/err" || fail "$*: the option is not named: $(cat "$work/err")"
  grep -qF -- "$usage" "$work/err" || fail "$*: no usage: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$*: it ran: $(cat "$work/out")"
}

while IFS='|' read -r option usage command; do
  [ -n "$option" ] || continue
  eval "args=($command)"
  refused "$option" "$usage" "${args[@]}"
done <<EOF2
--no-such-option|usage: corvant-probe export listen [--for MS]|"$probe" export listen --no-such-option
--toggle-after|usage: corvant-probe export listen [--for MS]|"$probe" export listen --toggle-after 2000 EURUSD
--no-such-option=1|usage: corvant-probe export read|"$probe" export read --no-such-option=1
--no-such-option|usage: corvant-probe chart render --bars|"$probe" chart render --bars "$work/bars.csv" --type bars --width 64 --height 64 --no-such-option --out "$work/a.png"
--no-such-option|usage: corvant-probe script compile --kind|"$probe" script compile --kind indicator --no-such-option "$work/ind.txt" "$work/ind.itl"
--jsno|usage: corvant-probe script tokens|"$probe" script tokens "$work/ind.txt" --jsno
--no-such-option|usage: corvant-probe order encode|"$probe" order encode --instrument 1 --side buy --price 1.3 --lot 100000 --no-such-option
--no-such-option|usage: corvant-probe text --to-cp1251|"$probe" text --to-cp1251 abc --no-such-option
--no-such-option|usage: corvant-probe dm|"$probe" dm --offline --no-such-option
--no-such-option|  view --type N|"$uiprobe" view --type 3 --feed "$work/none.xml" --no-such-option
--no-such-option|  grid |"$uiprobe" grid --no-such-option --dump
--no-such-option|  dialog prompt |"$uiprobe" dialog prompt --no-such-option
--no-such-option|usage: corvant-dealer [--port N]|"$dealer" --port 0 --no-such-option 1
EOF2
[ ! -e "$work/a.png" ] && [ ! -e "$work/ind.itl" ] || fail "a refused command wrote its file"

# Known options, numbers as values and the uiprobe's common options pass.
[ "$("$probe" text --to-cp1251 --hex 41)" = 41 ] || fail "a known flag was refused"
"$probe" script compile --kind indicator --name IND "$work/ind.txt" "$work/ind.itl" > /dev/null 2> "$work/err" ||
  fail "a known option was refused: $(cat "$work/err")"
[ "$("$probe" cellcompare -1 -2 2> "$work/err")" = 1 ] || fail "negative values were refused: $(cat "$work/err")"
out=$("$uiprobe" dialog prompt --size 300x120 --do "press cancel" --dump 2> "$work/err") ||
  fail "the common options were refused: $(cat "$work/err")"

# "--name=value" is "--name value" everywhere, and the word after an option
# that takes a value is that value, even one starting with "--"; a flag
# given a value is refused with the usage.
[ "$("$probe" text --to-cp1251=A)" = 41 ] || fail "--name=value was not read"
"$probe" log --threads=2 --count=3 > /dev/null 2> "$work/err"
grep -q '^6 lines written' "$work/err" || fail "--threads=2 --count=3 were not used: $(cat "$work/err")"
[ "$("$probe" text --to-cp1251 --x)" = "2d 2d 78" ] || fail "a value starting with -- was refused"
"$probe" script compile --kind=indicator --name=IND "$work/ind.txt" "$work/eq.itl" > /dev/null 2> "$work/err" ||
  fail "--kind=indicator was refused: $(cat "$work/err")"
[ -s "$work/eq.itl" ] || fail "--kind=indicator compiled nothing"
out=$("$uiprobe" dialog prompt --value=abc --size=300x120 --do="press cancel" --dump 2> "$work/err") ||
  fail "the uiprobe's --name=value were refused: $(cat "$work/err")"
grep -q $'\tedit\tabc\t' <<<"$out" || fail "--value=abc was not read: $out"
out=$("$uiprobe" dialog prompt --value --dump --do "press cancel" --dump 2> "$work/err") ||
  fail "a noun's value that reads as a common option was refused: $(cat "$work/err")"
grep -q $'\tedit\t--dump\t' <<<"$out" || fail "--value --dump did not give the text --dump: $out"
while IFS='|' read -r option usage command; do
  [ -n "$option" ] || continue
  eval "args=($command)"
  refused "$option" "$usage" "${args[@]}"
done <<EOF2
--windows=1|usage: corvant-probe relpath|"$probe" relpath a b --windows=1
--dump=1|  grid |"$uiprobe" grid --dump=1
--port wants a port from 0 to 65535, not 'x'|usage: corvant-dealer [--port N]|"$dealer" --port=x
EOF2
"$dealer" --port=0 --data="$work/missing.dealer" > /dev/null 2> "$work/err"
grep -qF "cannot read $work/missing.dealer" "$work/err" || fail "the dealer's --data=FILE was not read: $(cat "$work/err")"
[ "$failed" = 0 ] && echo ok
exit "$failed"
