#!/usr/bin/env bash
# corvant-probe script: tokens, scanner errors, word lists and helpers the
# way a user drives them.
set -euo pipefail
probe="$1/corvant-probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

printf 'value1 = Close[1];' > "$work/a.txt"
codes=$("$probe" script tokens "$work/a.txt" | cut -f1 | tr '\n' ' ')
[ "$codes" = "1 19 84 11 2 12 8 0 " ] || fail "codes '$codes'"
texts=$("$probe" script tokens "$work/a.txt" | awk -F'\t' '$1==1||$1==84{print $5}' | tr '\n' ' ')
[ "$texts" = "VALUE1 CLOSE " ] || fail "texts '$texts'"

printf 'a\r\n  b' > "$work/b.txt"
line=$("$probe" script tokens "$work/b.txt" | sed -n 2p)
[ "$line" = "$(printf '1\t5\t1\t2\tB')" ] || fail "token B: '$line'"

printf 'x = 1.2.3;' > "$work/c.txt"
if out=$("$probe" script tokens "$work/c.txt"); then fail "1.2.3 scanned"; fi
grep -qx 'scanner error kind=2 position=7 line=0 column=7' <<< "$out" || fail "$out"
grep -qx 'Неуместный символ: .' <<< "$out" || fail "$out"

printf 'x = "never closed' > "$work/d.txt"
if out=$("$probe" script tokens "$work/d.txt"); then fail "open string scanned"; fi
grep -q '^scanner error kind=3 position=17 ' <<< "$out" || fail "$out"
grep -qx 'Неожиданный конец файла' <<< "$out" || fail "$out"

words=$("$probe" script words | tr '\n' ' ')
[ "$words" = "keywords 147 reserved 231 noise 4 extra 0 functions 0 " ] || fail "words '$words'"
[ "$("$probe" script words --is-reserved AVERAGE)" = false ] || fail AVERAGE
[ "$("$probe" script words --is-reserved DATA51)" = false ] || fail DATA51
[ "$("$probe" script words --is-reserved data50)" = true ] || fail DATA50
[ "$("$probe" script words --is-noise Of)" = true ] || fail Of

# Both at once: neither may hang.
both=$(timeout 10 "$probe" script calc Remainder 1e20 100; timeout 10 "$probe" script calc Remainder inf 100)
[ "$both" = "$(printf '0\ninf')" ] || fail "remainder '$both'"
[ "$("$probe" script calc DaySerial 2009 1 1)" = 39814 ] || fail DaySerial
[ "$("$probe" script calc JulianToDate 60)" = 229 ] || fail JulianToDate

# Array positions and order fills.
[ "$("$probe" script calc index 2,3 1,2)" = 5 ] || fail "index 1,2"
out=$("$probe" script calc index 2,3 0,3 || true)
[ "$out" = "Неправильный индекс" ] || fail "index 0,3: '$out'"
out=$("$probe" script calc index 5 1,2 || true)
[ "$out" = "Index dimension does not coincide with array dimension" ] || fail "index on one dimension: '$out'"
[ "$("$probe" script calc canfill 38 10 9 11)" = 10 ] || fail "canfill 38"
[ "$("$probe" script calc canfill 38 10 8 9)" = no ] || fail "canfill 38 no"
[ "$("$probe" script calc canfill 37 10 7 8)" = 8 ] || fail "canfill 37"

# The parser.
printf 'Buy ("Brk") 2 contracts next bar at High + 1 stop;' > "$work/p1.txt"
out=$("$probe" script parse --mode 2 "$work/p1.txt")
[ "$out" = "Buy ('Brk') 2 Lots Next Bar at HIGH + 1 Or Higher" ] || fail "order: '$out'"
printf 'Buy 100 next bar at market;' > "$work/p2.txt"
if out=$("$probe" script parse --mode 2 "$work/p2.txt"); then fail "quantity without unit parsed"; fi
grep -qx "E5 0:8 'NEXT' expected=0" <<< "$out" || fail "$out"
printf 'Vars: X(0) Y(1);' > "$work/p3.txt"
out=$("$probe" script parse "$work/p3.txt" | head -1 || true)
[ "$out" = "E15 0:11 'Y' expected=7" ] || fail "missing comma: '$out'"
[ "$("$probe" script parse --expr '10 20' --input Length)" = "LENGTH = 10" ] || fail "input value"
printf 'Vars: S(""); Value1 = 0; If S[1] = "" Then Value1 = 1;' > "$work/p4.txt"
out=$(timeout 20 "$probe" script parse "$work/p4.txt" || true)
grep -qx "E1 0:28 'S' expected=0" <<< "$out" || fail "text series: '$out'"
python3 -c "print('Value1 = ' + '('*100000 + '1' + ')'*100000 + ';')" > "$work/p5.txt"
out=$(timeout 20 "$probe" script parse "$work/p5.txt" | head -1 || true)
grep -q "^E8 " <<< "$out" || fail "deep nesting: '$out'"
printf 'MyFunc = Close;' > "$work/MyFunc.txt"
[ "$("$probe" script parse --mode 0 "$work/MyFunc.txt")" = "MYFUNC = CLOSE" ] || fail "function result"
out=$("$probe" script parse --dump "$work/p1.txt" --mode 2)
[ "$out" = "$(printf "  BEGIN\n    Buy ('Brk') 2 Lots Next Bar at HIGH + 1 Or Higher\n  END")" ] || fail "dump: '$out'"

# Compiled files and libraries.
printf 'Value1 = 1;' > "$work/T.txt"
out=$("$probe" script compile --kind indicator --progress "$work/T.txt" "$work/T.itl")
last=-1
while read -r word value; do
  case "$word" in
    progress) [ "$value" -ge "$last" ] || fail "progress went back: $out"; last=$value ;;
    end) [ "$value" = 1 ] || fail "end: $out" ;;
  esac
done <<< "$out"
[ "$last" = 11 ] || fail "progress did not reach the text length: $out"
[ "$(tail -1 <<< "$out")" = "end 1" ] || fail "no end notice last: $out"
[ "$(stat -c %s "$work/T.itl")" = 264 ] || fail "T.itl is $(stat -c %s "$work/T.itl") bytes"
[ "$(head -c 8 "$work/T.itl" | od -An -tx1 | tr -s ' ')" = " 51 56 43 53 0d 00 00 00" ] || fail "header"
"$probe" script dump "$work/T.itl" --write "$work/T2.itl" > /dev/null
cmp -s "$work/T.itl" "$work/T2.itl" || fail "dump --write changed the bytes"
printf 'Value1 = 1; Value2 = 2; Value3 = 3;' > "$work/U.txt"
out=$("$probe" script compile --kind indicator --cancel-after 5 "$work/U.txt" "$work/U.itl" || true)
[ "$out" = "end 0" ] || fail "cancel: '$out'"
[ ! -e "$work/U.itl" ] || fail "a cancelled compile wrote a file"

# The compiler knows the functions of the scripts folder, as the editor
# does: a folder holding only the system library knows the library's, a
# function file of the folder adds its own; a name neither has is refused.
# The folder is the program folder's SCRIPTS or --function-dir.
mkdir -p "$work/home/SCRIPTS" "$work/lib" "$work/fn"
cp "$1/../SCRIPTS/sys.tll" "$work/home/SCRIPTS/"
cp "$1/../SCRIPTS/sys.tll" "$work/lib/"
printf 'Inputs: X(Numeric); Twice = X * 2;' > "$work/Twice.txt"
CORVANT_HOME="$work/home" "$probe" script compile --kind function "$work/Twice.txt" "$work/fn/Twice.ftl" > /dev/null
printf 'Plot1(Average(Close, 10));' > "$work/avg.txt"
printf 'Plot1(XAverage(Close, 10) - Twice(Close));' > "$work/own.txt"
printf 'Plot1(NoSuchFunction(Close));' > "$work/none.txt"
while read -r source folder expected; do
  [ -n "$source" ] || continue
  rm -f "$work/out.itl"
  dir=()
  [ "$folder" = SCRIPTS ] || dir=(--function-dir "$work/$folder")
  if CORVANT_HOME="$work/home" "$probe" script compile --kind indicator "$work/$source.txt" "$work/out.itl" "${dir[@]}" \
       > "$work/out" 2>&1; then rc=0; else rc=$?; fi
  [ "$rc" = "$expected" ] || fail "compile $source in $folder: exit $rc: $(cat "$work/out")"
  [ "$rc" != 0 ] || [ -s "$work/out.itl" ] || fail "compile $source in $folder: no file"
done <<EOF2
avg SCRIPTS 0
avg lib 0
own fn 0
none lib 1
EOF2
[ "$(ls "$work/home/SCRIPTS")" = sys.tll ] || fail "the scripts folder holds $(ls "$work/home/SCRIPTS")"

"$probe" script lib export "$work/empty.tll"
[ "$(stat -c %s "$work/empty.tll")" = 20 ] || fail "empty library"
printf 'MyAvg = Close;' > "$work/MyAvg.txt"
"$probe" script compile --kind function "$work/MyAvg.txt" "$work/MyAvg.ftl" > /dev/null
"$probe" script lib export "$work/lib.tll" "$work/T.itl" "$work/MyAvg.ftl"
[ "$("$probe" script lib list "$work/lib.tll" | head -1)" = "entries 2" ] || fail "lib list"
mkdir -p "$work/scripts"
out=$("$probe" script lib import "$work/lib.tll" --scripts "$work/scripts")
[ -e "$work/scripts/T.itl" ] && [ -e "$work/scripts/MyAvg.ftl" ] || fail "import: $out"
out=$("$probe" script lib import "$work/lib.tll" --scripts "$work/scripts" T.itl)
grep -q '^asked T.itl' <<< "$out" || fail "no question before replacing: $out"
grep -q '^imported' <<< "$out" && fail "replaced without a yes: $out"
out=$("$probe" script lib import "$work/lib.tll" --scripts "$work/scripts" --yes T.itl)
[ "$out" = "$(printf 'imported T.itl\nasked T.itl: Такой скрипт уже существует. Заменить?')" ] || fail "import --yes: $out"
echo ok
