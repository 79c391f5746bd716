#!/usr/bin/env bash
# The terminal against the local dealing server, offscreen and steered by
# its environment hooks: logged in with the welcome screens, the main
# window's menus, toolbars, keys, title and indicator; a cancelled login; a
# second copy; the indicator after the server went away.
set -euo pipefail
source "$(dirname "$0")/lib/terminal.sh" "$1"
fail() { echo "$1"; exit 1; }

start_demo_dealer
use_home one
CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=3000 CORVANT_DUMP_UI="$dir/ui.txt" \
  kept "$terminal" -L"demo" -P"demo" >/dev/null || fail "logged-in run failed"
ui="$dir/ui.txt"
[ "$(grep -c '^menu ' "$ui")" = 10 ] || fail "menus: $(grep '^menu ' "$ui")"
[ "$(grep '^toolbar ' "$ui" | cut -d' ' -f2 | tr '\n' ' ')" = "4 202 200 325 322 326 198 271 324 " ] || fail "toolbar order"
[ "$(grep -c '^accel ' "$ui")" = 20 ] || fail "accelerators"
grep -qx 'accel F1 57667' "$ui" || fail "F1: $(grep '^accel F1' "$ui")"
grep -qx 'title Corvant Pro - 4.5 - .* - Account #100001' "$ui" || fail "title: $(grep '^title' "$ui")"
grep -qx 'indicator Есть соединение' "$ui" || fail "indicator: $(grep '^indicator' "$ui")"
# Full access: access rights, the personal information, the change of
# password, deposit and withdrawal, the chat settings and the quote export
# are alive.
for id in 32943 32823 32834 32824 32825 32951 32858; do
  grep -q "^item $id .* enabled$" "$ui" || fail "item $id: $(grep "^item $id " "$ui")"
done
# The chat user's information is asked once at start-up.
grep -q '^dealer: chat 2001:$' "$dir/dealer.log" || fail "no chat 2001 at start-up"
for n in 1 2 3 4 5; do
  LC_ALL=C grep -aq "<path isRelative=\"1\" name=\"[^\"]*\">demo_Welcome$n.scr</path>" "$CORVANT_HOME/ini.xml" || fail "ini.xml lacks Welcome$n"
  [ -f "$CORVANT_HOME/demo_Welcome$n.scr" ] || fail "demo_Welcome$n.scr missing"
done

# View only: of the account commands only the personal information.
use_home viewer
CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=2000 CORVANT_DUMP_UI="$dir/viewer.txt" \
  kept "$terminal" -L"viewer" -P"viewer" -M2 >/dev/null || fail "view-only run failed"
grep -q '^item 32823 .* enabled$' "$dir/viewer.txt" || fail "viewer 32823: $(grep '^item 32823 ' "$dir/viewer.txt")"
for id in 32834 32824 32825 32943; do
  grep -q "^item $id .* disabled$" "$dir/viewer.txt" || fail "viewer $id: $(grep "^item $id " "$dir/viewer.txt")"
done

# On a real display server (no offscreen plugin notes), a logged-in run
# raises no Qt warning at all.
if command -v xvfb-run >/dev/null; then
  use_home fatal
  QT_QPA_PLATFORM=xcb QT_FATAL_WARNINGS=1 CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=1500 \
    xvfb-run -a "$terminal" -L"demo" -P"demo" >/dev/null 2>"$dir/fatal.err" || fail "Qt warning: $(cat "$dir/fatal.err")"
fi

# A cancelled login: a normal end, nothing written.
use_home two
CORVANT_AUTOLOGIN=cancel kept "$terminal" >/dev/null || fail "cancelled login did not exit 0"
[ ! -e "$CORVANT_HOME/ini.xml" ] || fail "a cancelled login wrote ini.xml"

# A second copy on the same folder: exit 1 with the box; so too through a
# link to the folder with a runtime folder of its own. The first runs until
# the checks are done with it, then ends cleanly: the refused copies took
# nothing from it.
CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=600000 CORVANT_EXIT_WHEN="$dir/first.stop" \
  "$terminal" -F >/dev/null 2>"$dir/first.err" &
first=$!
stop_at_exit "$first"
wait_until started "$first" || fail "the first copy did not start: $(cat "$dir/first.err")"
kill -0 "$first" || fail "the first copy ended early: $(cat "$dir/first.err")"
ln -s "$CORVANT_HOME" "$dir/two-link"
mkdir -m 700 "$dir/xdg2"
for second_run in "$CORVANT_HOME $XDG_RUNTIME_DIR" "$dir/two-link $dir/xdg2" "$dir//two/ $dir/xdg2"; do
  set +e
  second=$(CORVANT_HOME="${second_run% *}" XDG_RUNTIME_DIR="${second_run#* }" CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=1000 "$terminal" -F 2>&1 >/dev/null)
  rc=$?
  set -e
  [ "$rc" = 1 ] || fail "second copy ($second_run): exit $rc: $second"
  echo "$second" | grep -q 'Нельзя запустить более одной копии' || fail "second copy ($second_run): $second"
done
kill -0 "$first" || fail "the first copy ended during the checks: $(cat "$dir/first.err")"
touch "$dir/first.stop"
set +e
wait "$first"
rc=$?
set -e
[ "$rc" = 0 ] || fail "the first copy did not exit cleanly: exit $rc: $(cat "$dir/first.err")"

# The server goes away: the indicator says so at the next tick.
use_home three
CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=4500 CORVANT_DUMP_UI="$dir/gone.txt" kept "$terminal" -L"demo" -P"demo" >/dev/null &
run=$!
wait_until started "$run" || fail "the run did not start"
stop_dealer
wait "$run" || fail "run without the server failed"
# (With the watchdog's rounds over, it also says when the next comes.)
grep -qxE 'indicator Нет соединения( |\. Следующая попытка в [0-9]{2}:[0-9]{2}:[0-9]{2})' "$dir/gone.txt" ||
  fail "indicator after the server went: $(grep '^indicator' "$dir/gone.txt")"
echo ok
