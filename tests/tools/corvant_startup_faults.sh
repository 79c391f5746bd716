#!/usr/bin/env bash
# The terminal starts through a dealer that damages one reply of the
# start-up exchange on its way (its header dropped, lengthened, cut short,
# given an unknown mode) or holds it back, whole or stalled in its middle, or
# sends every frame with bytes after its last field (read as it stands): a damaged
# reply lets the start go on at once with what it has, the log says why and
# one system message tells the trader; a reply damaged once is asked for
# again; one merely held back or stalled is waited for and taken. A logon
# whose reply is lost is a connection problem, never a wrong password.
set -euo pipefail
source "$(dirname "$0")/lib/terminal.sh" "$1"

# run NAME [FAULT-LINE...]: one start and close against the demo dealer
# with those fault lines, in the program folder NAME (kept between runs of
# the same name). The guard is far above a start of a few seconds and far
# below one time-out of a lost start-up reply (100 s).
run() {
  local name=$1
  shift
  { cat "$demo"; printf '%s\n' "$@"; } >"$work/$name.dealer"
  start_dealer "$work/$name.dealer"
  use_home "$name"
  : >"$CORVANT_HOME/Brimla.log"
  set +e
  CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=${exit_ms:-1500} CORVANT_DUMP_UI="$work/$name.ui" \
    timeout 60 "$terminal" -L"demo" -P"demo" >/dev/null 2>"$work/$name.err"
  local rc=$?
  set -e
  stop_dealer
  [ "$rc" = 0 ] || fail "$name: exit $rc (124: still starting after 60 s): $(tail -5 "$CORVANT_HOME/Brimla.log")"
  grep -q 'startup: done' "$CORVANT_HOME/Brimla.log" || fail "$name: the start did not end"
}
told() { grep -c '^window Dlg_SystemMessage ' "$work/$1.ui" || true; }
logged() { grep -qF "$2" "$CORVANT_HOME/Brimla.log" || fail "$1: the log lacks '$2': $(grep 'startup: \|Server Connection' "$CORVANT_HOME/Brimla.log")"; }
damaged='ответ сервера пришёл повреждённым'

# A start without faults leaves the instrument list saved for the next one.
run lists
[ "$(told lists)" = 0 ] || fail "a start without faults told something"
cache=$(find "$CORVANT_HOME" -name ii.xml)
grep -q 'EUR|USD' "$cache" || fail "no saved instrument list"

# The list's reply loses its header at each asking: the saved list serves, the
# rates board names its instruments.
exit_ms=4000 run lists 'fault instruments drop count=6'
logged lists "startup: Список инструментов не получен, взят сохранённый: $damaged"
[ "$(told lists)" = 1 ] || fail "lists: $(grep '^window' "$work/lists.ui")"
grep -q '^rates EUR|USD 1\.08' "$work/lists.ui" || fail "lists: the rates board: $(grep '^rates' "$work/lists.ui")"
grep -q 'EUR|USD' "$cache" || fail "the saved list was lost"

# A server that refuses the list (status 5) is a missing list as well: the
# saved one serves and the note says the server refused it.
exit_ms=4000 run lists 'instruments status=5'
logged lists 'startup: Список инструментов не получен, взят сохранённый: сервер отказал в нём'
[ "$(told lists)" = 1 ] || fail "refused: $(grep '^window' "$work/lists.ui")"
grep -q '^rates EUR|USD 1\.08' "$work/lists.ui" || fail "refused: the rates board: $(grep '^rates' "$work/lists.ui")"
grep -q 'refused as scripted (status 5)' "$work/dealer.log" || fail "refused: the list was not refused"

# Refused in a folder with none saved: asked again until it comes (here 3 s
# later, at the first asking again), the windows filled then.
exit_ms=9000 run fresh-refused 'instruments status=5 count=1'
logged fresh-refused 'startup: Список инструментов не получен, сохранённого нет; он будет запрошен снова: сервер отказал в нём'
logged fresh-refused 'startup: the instrument list came on asking again'
logged fresh-refused 'startup: the windows took the instrument list'
[ "$(grep -cE '^rates [A-Z]+\|[A-Z]+ [0-9]+\.[0-9]+ [0-9]+\.[0-9]+ ' "$work/fresh-refused.ui")" = 5 ] ||
  fail "fresh-refused: the board: $(grep '^rates' "$work/fresh-refused.ui")"

# The same in a program folder with no saved list: the note says none was
# saved, and the list is asked again a few seconds later and comes (on the
# third asking). Then every window is filled as after a start with the list:
# the board's five rows priced, the chart's bars, the trades with their
# volumes and prices; the rates, asked for at the start, are asked for once
# more with the list, and the one subscription written names every
# instrument (the empty text), never the trades' instruments alone; the
# board is saved with its instruments.
exit_ms=9000 run fresh-lists 'fault instruments drop count=6'
logged fresh-lists "startup: Список инструментов не получен, сохранённого нет; он будет запрошен снова: $damaged"
logged fresh-lists 'startup: the instrument list came on asking again'
logged fresh-lists 'startup: the windows took the instrument list'
[ "$(told fresh-lists)" = 1 ] || fail "fresh-lists: $(grep '^window' "$work/fresh-lists.ui")"
ui="$work/fresh-lists.ui"
[ "$(grep -cE '^rates [A-Z]+\|[A-Z]+ [0-9]+\.[0-9]+ [0-9]+\.[0-9]+ ' "$ui")" = 5 ] || fail "fresh-lists: the board: $(grep '^rates' "$ui")"
! grep -qE '^rates .* 0\.0+ ' "$ui" || fail "fresh-lists: a rate without a price: $(grep '^rates' "$ui")"
grep -qE '^chart 1 [1-9][0-9]* graph \| .*EUR/USD' "$ui" || fail "fresh-lists: the chart: $(grep '^chart' "$ui")"
grep -qE '^trade 5001 EUR\|USD [0-9,]+ 1\.[0-9]+ -?[0-9]+\.[0-9]{2}$' "$ui" || fail "fresh-lists: the trades: $(grep '^trade' "$ui")"
grep -qE '^trade 5002 GBP\|USD ' "$ui" || fail "fresh-lists: the trades: $(grep '^trade' "$ui")"
[ "$(grep -c 'rates stream asked for' "$work/dealer.log")" = 2 ] || fail "fresh-lists: the rates were not asked for again"
writes=$(grep "SEND_RATE_INSTRUMENT = " "$work/dealer.log" || true)
[ "$writes" = "dealer: profile of 'demo': SEND_RATE_INSTRUMENT = \"\"" ] || fail "fresh-lists: the subscriptions written: $writes"
board() { iconv -f cp1251 -t utf-8 "$CORVANT_HOME/demo_Welcome1.scr" | sed -n '/Table_RATES/,/<\/View>/p'; }
[ "$(board | grep -c '<instrument>')" = 5 ] || fail "fresh-lists: the board saved: $(board)"

# Closed before the list came (it comes only on the fourth asking, 9 s in;
# each asking is the connection's three):
# the trades show no volume, price or profit they cannot know, the board no
# rate without a price, nothing is written over the subscription the server
# keeps, and the board is saved naming no instruments, not as a board of
# none, so the next start, which gets the list, shows every instrument on it.
exit_ms=4000 run early 'fault instruments drop count=9'
ui="$work/early.ui"
grep -qE '^trade 5001 +\? \? \?$' "$ui" || fail "early: the trades: $(grep '^trade' "$ui")"
! grep -q '^rates ' "$ui" || fail "early: the board: $(grep '^rates' "$ui")"
! grep -q 'SEND_RATE_INSTRUMENT = ' "$work/dealer.log" || fail "early: $(grep 'SEND_RATE' "$work/dealer.log")"
board | grep -q 'TableFilter' || fail "early: no board saved: $(board)"
! board | grep -q '<instruments>' || fail "early: the board saved: $(board)"
exit_ms=4000 run early
[ "$(grep -c '^rates ' "$work/early.ui")" = 5 ] || fail "early, again: the board: $(grep '^rates' "$work/early.ui")"

# Once only: asked again by the connection, and the server's list is taken
# without a word.
run again 'fault instruments lengthen'
logged again 'asked again as request'
[ "$(told again)" = 0 ] || fail "again: $(grep '^window' "$work/again.ui")"

# A later server that writes a field more than this terminal knows: every
# frame it sends carries four bytes after its last field. The start reads
# each as it stands, takes nothing as damaged and tells nothing.
run appended 'fault * append=4 count=1000000'
[ "$(told appended)" = 0 ] || fail "appended: $(grep '^window' "$work/appended.ui")"
grep -q '^rates EUR|USD 1\.08' "$work/appended.ui" || fail "appended: the rates board: $(grep '^rates' "$work/appended.ui")"
lost='damaged payload|taken as damaged|came damaged'
! grep -qE "$lost" "$CORVANT_HOME/Brimla.log" || fail "appended: $(grep -E "$lost" "$CORVANT_HOME/Brimla.log" | head -3)"

# The list's reply, or the day's highs and lows, cut short (the header and
# half the payload, nothing more of that frame): the cut is found within
# seconds, the reply asked for again and the start goes on with it,
# nothing told. A cut frame once held the start for minutes: the bound is
# far below that, far above a start.
for cut in instruments 3000; do
  began=$SECONDS
  exit_ms=4000 run "cut-$cut" "fault $cut cut"
  (( SECONDS - began < 30 )) || fail "cut $cut: the start took $((SECONDS - began)) s"
  logged "cut-$cut" 'asked again as request'
  [ "$(told "cut-$cut")" = 0 ] || fail "cut $cut: $(grep '^window' "$work/cut-$cut.ui")"
  grep -q 'cut as scripted' "$work/dealer.log" || fail "cut $cut: the reply was not cut"
done
# A program folder of its own, with no saved list: the board's instruments are the server's.
grep -q '^rates EUR|USD 1\.08' "$work/cut-instruments.ui" || fail "cut: the rates board: $(grep '^rates' "$work/cut-instruments.ui")"

# The day's highs and lows cut short, the chat user's data lengthened, at
# each asking (the start asks twice, the connection three times each): the
# start goes on without them and says so.
run hilo 'fault 3000 mode count=6'
logged hilo "startup: Дневные максимумы и минимумы не получены: $damaged"
[ "$(told hilo)" = 1 ] || fail "hilo: $(grep '^window' "$work/hilo.ui")"
run chat 'fault 2001 lengthen count=6'
logged chat "startup: Данные пользователя чата не получены: $damaged"
[ "$(told chat)" = 1 ] || fail "chat: $(grep '^window' "$work/chat.ui")"

# Held back longer than a frame may stay unfinished: still taken.
run late 'fault 3000 delay=6000'
[ "$(told late)" = 0 ] || fail "late: $(grep '^window' "$work/late.ui")"
if grep -q 'не получен' "$CORVANT_HOME/Brimla.log"; then fail "late: $(grep 'не получен' "$CORVANT_HOME/Brimla.log")"; fi
grep -q '(query 3000) delayed as scripted' "$work/dealer.log" || fail "late: the reply was not held back"
# A line that stalls in the middle of the instrument list for 6 s: the
# list arrives whole and serves the start, nothing is told.
exit_ms=4000 run stalled 'fault instruments pause=6000'
[ "$(told stalled)" = 0 ] || fail "stalled: $(grep '^window' "$work/stalled.ui")"
if grep -q 'не получен\|asked once more' "$CORVANT_HOME/Brimla.log"; then fail "stalled: $(grep 'startup: ' "$CORVANT_HOME/Brimla.log")"; fi
grep -q 'paused in the middle as scripted' "$work/dealer.log" || fail "stalled: the reply was not paused"
grep -q 'instrument list sent (5 instruments)' "$work/dealer.log" || fail "stalled: no list"

# The logon's reply lost (its header dropped) or cut short: the next
# attempt logs on, and nobody is told the password is wrong.
for fault in drop cut; do
  run "logon-$fault" "fault logon $fault"
  if grep -q 'Неверный логин или пароль' "$work/logon-$fault.err"; then fail "logon $fault: told a wrong password"; fi
  logged "logon-$fault" 'login: logon: no reply'
  logged "logon-$fault" 'login: logon: ok'
done
echo ok
