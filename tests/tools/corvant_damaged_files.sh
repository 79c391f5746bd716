#!/usr/bin/env bash
# The terminal, offscreen against the local dealing server, started twice
# over a program folder whose files were damaged after a run of the
# user's: "ini.xml" of random bytes, cut, empty or with the bracket of a
# screen's path changed (each comes back from its copy "ini.xml.copy"), a
# screen file cut, of random bytes, empty or with
# one byte changed so that it holds no layout, "Velmora.ini" with random
# bytes on top; then a second, other damage of a screen file (its first
# copy stays, the second is FILE.damaged.2). After the
# start and a normal close every screen file of the user is there byte for
# byte, a live chart's fitted price range aside (a damaged one also beside
# itself as ".damaged"), "ini.xml" still
# names every screen, the damaged file is kept as ".damaged", the servers
# of "Velmora.ini" still log on, and the one box of the start-up (standard
# error in a steered run) names the file and its copy.
set -euo pipefail
source "$(dirname "$0")/lib/terminal.sh" "$1"

# N bytes, the same for the same SEED.
noise() { LC_ALL=C awk -v n="$1" -v seed="$2" 'BEGIN { srand(seed); for (i = 0; i < n; i++) printf "%c", int(rand() * 255) + 1 }'; }
run_terminal() {
  CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=${exit_after:-2500} CORVANT_DUMP_UI="$dir/ui.txt" CORVANT_SELECT_SCREENS="${1:-}" \
    "$terminal" -L"demo" -P"demo" >"$dir/out" 2>"$dir/err" || fail "the terminal failed: $(cat "$dir/err")"
  grep -q 'startup: done' "$CORVANT_HOME/Brimla.log" || fail "the start-up did not end: $(cat "$dir/err")"
}

start_demo_dealer
use_home saved
# The user's run: screens 2 and 3 shown, so their files hold their windows.
# A run closed before screen 1's chart had its bars saves the chart empty
# and a later run fills it in; on a slow machine the run is made again
# until the chart went to its file with its bars, as a user's would.
for try in 1 2 3 4 5; do
  run_terminal 300:1,600:2
  grep -qa '<isValid>true</isValid>' "$CORVANT_HOME/demo_Welcome1.scr" && break
  [ "$try" = 5 ] && fail "screen 1's chart never had its bars: $(cat "$dir/err")"
done
for n in 1 2 3 4 5; do
  [ -f "$CORVANT_HOME/demo_Welcome$n.scr" ] || fail "no demo_Welcome$n.scr after the first run"
done
cmp -s "$CORVANT_HOME/demo_Welcome2.scr" "$CORVANT_HOME/Welcome2.scr" && fail "screen 2 was not saved with its windows"
list=$(grep -a '<path' "$CORVANT_HOME/ini.xml")
saved="$CORVANT_HOME"

while IFS='|' read -r what file damage; do
  use_home "$what"
  cp -a "$saved/." "$CORVANT_HOME/"
  rm -f "$CORVANT_HOME/Brimla.log"
  point_at_dealer
  case "$damage" in
    noise) noise 500 "${#what}" >"$dir/damaged" ;;
    cut) head -c $(($(stat -c %s "$CORVANT_HOME/$file") / 2)) "$CORVANT_HOME/$file" >"$dir/damaged" ;;
    empty) : >"$dir/damaged" ;;
    top) { noise 300 7; printf x; cat "$CORVANT_HOME/$file"; } >"$dir/damaged" ;;
    # One byte: well-formed still, but a pane outside its splitter.
    row) LC_ALL=C sed -e '0,/<Node row="0" col="1"/s//<Node row="5" col="1"/' "$CORVANT_HOME/$file" >"$dir/damaged" ;;
    # One byte of the list: the first screen's entry no longer reads.
    bracket) LC_ALL=C sed -e '0,/<path/s//=path/' "$CORVANT_HOME/$file" >"$dir/damaged" ;;
  esac
  cmp -s "$dir/damaged" "$CORVANT_HOME/$file" && fail "$what: the damage changed nothing"
  cp "$dir/damaged" "$CORVANT_HOME/$file"
  # Time for the charts to get their bars again before the close.
  exit_after=4000 run_terminal
  cmp -s "$CORVANT_HOME/$file.damaged" "$dir/damaged" || fail "$what: $file is not kept as $file.damaged"
  for n in 1 2 3 4 5; do
    name="demo_Welcome$n.scr"
    want="$saved/$name"
    [ "$name" = "$file" ] && want="$dir/damaged"
    same_screen "$want" "$CORVANT_HOME/$name" || fail "$what: $name changed"
  done
  [ "$(grep -a '<path' "$CORVANT_HOME/ini.xml")" = "$list" ] ||
    fail "$what: the screen list lost a screen: $(grep -a '<path' "$CORVANT_HOME/ini.xml")"
  grep -qx 'indicator Есть соединение' "$dir/ui.txt" || fail "$what: not logged on: $(grep '^indicator' "$dir/ui.txt")"
  box=$(grep -a "^\[Corvant Pro\] .*$CORVANT_HOME/$file" "$dir/err" || true)
  [ "$(grep -c . <<<"$box")" = 1 ] || fail "$what: no one box names $file: $(cat "$dir/err")"
  grep -qF "$CORVANT_HOME/$file.damaged" <<<"$box" || fail "$what: the box does not name the copy: $box"
  if [ "$file" = Velmora.ini ]; then
    # Written again clean: only the lines of a profile, no byte of the damage.
    LC_ALL=C grep -qavE '^(\[[A-Za-z ]+\]|[A-Za-z ]+=[^[:cntrl:]]*)?'$'\r''?$' "$CORVANT_HOME/Velmora.ini" &&
      fail "$what: Velmora.ini still holds the damage: $(cat -v "$CORVANT_HOME/Velmora.ini")"
  fi
done <<'CASES'
list-noise|ini.xml|noise
list-cut|ini.xml|cut
list-empty|ini.xml|empty
screen-cut|demo_Welcome2.scr|cut
screen-noise|demo_Welcome3.scr|noise
screen-empty|demo_Welcome2.scr|empty
screen-no-layout|demo_Welcome1.scr|row
list-bracket|ini.xml|bracket
profile-top|Velmora.ini|top
CASES

# A second, other damage of the same file keeps the first copy: the next
# copy is FILE.damaged.2.
use_home twice
cp -a "$saved/." "$CORVANT_HOME/"
rm -f "$CORVANT_HOME/Brimla.log"
point_at_dealer
LC_ALL=C sed -e '0,/<Node row="0" col="1"/s//<Node row="5" col="1"/' "$saved/demo_Welcome1.scr" >"$dir/first"
LC_ALL=C sed -e '0,/CLASS="2"/s//CLASS="7"/' "$saved/demo_Welcome1.scr" >"$dir/second"
cp "$dir/first" "$CORVANT_HOME/demo_Welcome1.scr"
run_terminal
cp "$dir/second" "$CORVANT_HOME/demo_Welcome1.scr"
run_terminal
cmp -s "$CORVANT_HOME/demo_Welcome1.scr.damaged" "$dir/first" || fail "twice: the first copy changed"
cmp -s "$CORVANT_HOME/demo_Welcome1.scr.damaged.2" "$dir/second" || fail "twice: the second damage is not kept as .damaged.2"
cmp -s "$CORVANT_HOME/demo_Welcome1.scr" "$dir/second" || fail "twice: the screen file was written over"
grep -qF "$CORVANT_HOME/demo_Welcome1.scr.damaged.2" "$dir/err" || fail "twice: the box does not name the second copy"
echo ok
