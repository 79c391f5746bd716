#!/usr/bin/env bash
# A system library path that is no file does not stop the terminal. With
# SCRIPTS/sys.tll an empty folder, a FIFO or a link to /dev/zero the
# terminal starts (an offline run, closed by CORVANT_EXIT_AFTER_MS, exits 0),
# replaces it with its own library and logs what stood there; a folder that
# holds files is left as it is, logged and told in a box, and the terminal
# starts without the library. Then the harnesses that keep the library they
# find: a damaged sys.tll is named as damaged (also one cut inside, which
# still opens), and a damaged SYS.TLL beside a good sys.tll takes nothing
# from it.
set -euo pipefail
tools="$1"
terminal="$tools/../app/corvant"
probe="$tools/corvant-probe"
uiprobe="$tools/corvant-uiprobe"
built="$tools/../SCRIPTS/sys.tll"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_RUNTIME_DIR="$dir/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $1"; cat "$CORVANT_HOME/Brimla.log" 2>/dev/null || true; exit 1; }

# Case, what the log says of it, and whether the library is then in place.
while IFS='|' read -r what said replaced; do
  export CORVANT_HOME="$dir/$what"
  S="$CORVANT_HOME/SCRIPTS"
  mkdir -p "$S"
  said=${said//SCRIPTS_FOLDER/$S}
  case "$what" in
    folder) mkdir "$S/sys.tll" ;;
    full-folder) mkdir "$S/sys.tll" && echo keep >"$S/sys.tll/mine.txt" ;;
    fifo) mkfifo "$S/sys.tll" ;;
    zero-link) ln -s /dev/zero "$S/sys.tll" ;;
  esac
  set +e
  CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=500 timeout 120 "$terminal" -F >"$dir/out" 2>"$dir/err"
  status=$?
  set -e
  [ "$status" = 0 ] || fail "$what: exit $status: $(cat "$dir/err")"
  grep -q 'startup: done' "$CORVANT_HOME/Brimla.log" || fail "$what: the start-up did not end"
  grep -qF "$said" "$CORVANT_HOME/Brimla.log" || fail "$what: the log does not say '$said'"
  if [ "$replaced" = yes ]; then
    [ -f "$S/sys.tll" ] && [ ! -L "$S/sys.tll" ] && cmp -s "$S/sys.tll" "$built" ||
      fail "$what: the program's library is not in place"
  else
    [ -f "$S/sys.tll/mine.txt" ] || fail "$what: the folder was touched"
    # The trader is told on screen too (a steered run's boxes go to
    # standard error), once.
    [ "$(grep -c "^\[Corvant Pro\] Системная библиотека скриптов не установлена: $S/sys.tll" "$dir/err")" = 1 ] ||
      fail "$what: no box says the library is missing: $(cat "$dir/err")"
  fi
done <<'CASES'
folder|System library: SCRIPTS_FOLDER/sys.tll was a folder: replaced by the program's system library|yes
full-folder|SCRIPTS_FOLDER/sys.tll is a folder that cannot be replaced (Directory not empty): the system library is not installed|no
fifo|System library: SCRIPTS_FOLDER/sys.tll was a FIFO: replaced by the program's system library|yes
zero-link|System library: SCRIPTS_FOLDER/sys.tll was a link to a device: replaced by the program's system library|yes
CASES

# The probe keeps a regular sys.tll it finds: a damaged one is named, and
# the system function the script calls is then unknown.
export CORVANT_HOME="$dir/probe"
S="$CORVANT_HOME/SCRIPTS"
mkdir -p "$S"
for ((i = 0; i < 30; i++)); do
  printf '2024-01-02 10:%02d:00,%s,%s,%s,%s,1\n' "$i" $((100 + i)) $((100 + i)) $((100 + i)) $((100 + i))
done >"$dir/bars.csv"
printf 'not a library' >"$S/sys.tll"
set +e
"$probe" script eval 'WilderRSI(Close, 14)' "$dir/bars.csv" >"$dir/out" 2>"$dir/err"
set -e
grep -qxF "corvant-probe script: $S/sys.tll is damaged: its functions are unknown" "$dir/err" ||
  fail "the damaged library is not named: $(cat "$dir/err")"
# Cut right after its directory (992 bytes): the library opens, none of its
# entries does. Both harnesses name it.
head -c 992 "$built" >"$S/sys.tll"
set +e
"$probe" script eval 'WilderRSI(Close, 14)' "$dir/bars.csv" >"$dir/out" 2>"$dir/err"
set -e
grep -qxF "corvant-probe script: $S/sys.tll is damaged: its functions are unknown" "$dir/err" ||
  fail "the cut library is not named by the probe: $(cat "$dir/err")"
"$uiprobe" dialog indicators --dump >"$dir/out" 2>"$dir/err" || fail "indicators dialog: $(cat "$dir/err")"
grep -qxF "corvant-uiprobe: $S/sys.tll is damaged: its functions are unknown" "$dir/err" ||
  fail "the cut library is not named by the uiprobe: $(cat "$dir/err")"
# A good sys.tll with a damaged SYS.TLL beside it: the good one serves.
cp "$built" "$S/sys.tll"
printf 'not a library' >"$S/SYS.TLL"
"$probe" script eval 'WilderRSI(Close, 14)' "$dir/bars.csv" >"$dir/out" 2>"$dir/err" ||
  fail "beside SYS.TLL: $(cat "$dir/err")"
[ ! -s "$dir/err" ] && [ "$(cat "$dir/out")" = 100 ] || fail "beside SYS.TLL: $(cat "$dir/out" "$dir/err")"
echo ok
