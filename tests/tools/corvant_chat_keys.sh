#!/usr/bin/env bash
# The terminal against the local dealing server, offscreen and steered as a
# trader's keyboard: a chat chosen from "Просмотр" shows its room's
# messages and users; "Стоп под 1.0850 :)" typed with Shift, Up and F5 among
# its keys goes out whole and the terminal lives; Ctrl+PgDn onto the screen
# with the chat, then Shift, Ctrl+Tab and Up: the terminal lives, and each
# screen shown has the focus on its active view.
set -euo pipefail
source "$(dirname "$0")/lib/terminal.sh" "$1"
fail() { echo "$1"; [ -f "$work/dealer.log" ] && tail -20 "$work/dealer.log"; exit 1; }

start_demo_dealer
# A dump every half second from the chat's making on: the first one whose
# chat shows the room is read (the data comes when it comes).
dumps=""
for ms in 2000 2500 3000 3500 4000 4500 5000; do dumps+=";$ms:dump $dir/chat$ms.txt"; done

use_home menu
steps="1000:command 32957$dumps"
steps+=";5200:key Shift;5300:type С;5400:type топ под 1.0850 ;5500:key Shift;5600:type :);5700:key Up;5800:key F5"
steps+=";5900:key Enter;7500:dump $dir/sent.txt"
CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=8000 CORVANT_STEPS="$steps" \
  "$terminal" -L"demo" -P"demo" >/dev/null 2>"$dir/menu.err" || fail "the chat's run ended with $?"
shown=""
for ms in 2000 2500 3000 3500 4000 4500 5000; do
  if grep -Eq '^chat 0 rows=3 users=[^ ]+ shown=1$' "$dir/chat$ms.txt"; then shown=$ms; break; fi
done
[ -n "$shown" ] || fail "the chat never showed its room: $(grep '^chat' "$dir/chat5000.txt")"
grep -q '^chat-row .* trader: Доброе утро всем :-)$' "$dir/chat$shown.txt" || fail "rows: $(grep '^chat-row' "$dir/chat$shown.txt")"
grep -q '^active Chat$' "$dir/chat$shown.txt" || fail "active: $(grep '^active' "$dir/chat$shown.txt")"
grep -q '^focus Chat ChatInputEdit$' "$dir/chat$shown.txt" || fail "focus: $(grep '^focus' "$dir/chat$shown.txt")"
[ "$(log_value '/^dealer: chat 2006: /p')" = "dealer: chat 2006: 77|0|0|Стоп под 1.0850 :)" ] ||
  fail "sent: $(grep 'chat 2006' "$work/dealer.log")"

# To the fifth screen (news, the chat, the system messages) by keys, then
# the keys that used to end the terminal there.
use_home screens
steps="1000:key Ctrl+PgDown;1200:key Ctrl+PgDown;1400:key Ctrl+PgDown;1600:key Ctrl+PgDown;2500:dump $dir/news.txt"
steps+=";2600:key Shift;2700:key Ctrl+Tab;2800:key Up;2900:dump $dir/back.txt;3000:key Ctrl+Tab;3100:key Shift"
steps+=";3200:key Up;3300:key F5;3400:dump $dir/again.txt"
CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=4000 CORVANT_STEPS="$steps" \
  "$terminal" -L"demo" -P"demo" >/dev/null 2>"$dir/screens.err" || fail "the screens' run ended with $?"
for dump in news back again; do
  title=$(grep '^title' "$dir/$dump.txt")
  active=$(sed -n 's/^active //p' "$dir/$dump.txt")
  focus=$(sed -n 's/^focus \([^ ]*\) .*/\1/p' "$dir/$dump.txt")
  [ "$active" != "-" ] && [ "$focus" = "$active" ] || fail "$dump ($title): active $active, focus $focus"
done
grep -q ' - Новости - ' "$dir/news.txt" || fail "not on the news screen: $(grep '^title' "$dir/news.txt")"
grep -q ' - Счет - ' "$dir/back.txt" || fail "Ctrl+Tab: $(grep '^title' "$dir/back.txt")"
grep -q ' - Новости - ' "$dir/again.txt" || fail "Ctrl+Tab again: $(grep '^title' "$dir/again.txt")"
echo ok
