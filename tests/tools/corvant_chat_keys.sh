#!/usr/bin/env bash
# The terminal against the local dealing server, offscreen and steered as a
# trader's keyboard: a chat chosen from "Просмотр" shows its room's
# messages and users; "Стоп под 1.0850 :)" typed with Shift, Up and F5 among
# its keys goes out whole and the terminal lives; Ctrl+PgDn onto the screen
# with the chat, then Shift, Ctrl+Tab and Up: the terminal lives, and each
# screen shown has the focus on its active view. The steps are handled in
# turn, each after the one before it has been (a screen that waits for the
# server while it is built keeps the next key waiting, as a keyboard's would),
# so they follow each other closely; what comes from the server comes when
# it comes, and the check reads the terminal's dumps until it is there,
# however slow the machine.
set -euo pipefail
source "$(dirname "$0")/lib/terminal.sh" "$1"
fail() { echo "$1"; [ -f "$work/dealer.log" ] && tail -20 "$work/dealer.log"; exit 1; }

start_demo_dealer
# The room, once its messages have come: a dump every half second from the
# chat's making on, for as long as the check may wait; the first one whose
# chat shows the room is read, and the terminal is ended then.
use_home menu
last=${CORVANT_CHECK_WAIT_S:-120}
steps="1000:command 32957"
for ((k = 1; k <= 2 * last; k++)); do steps+=";$((1000 + 500 * k)):dump $dir/chat.$k"; done
CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=$((1500 + 1000 * last)) CORVANT_STEPS="$steps" \
  "$terminal" -L"demo" -P"demo" >/dev/null 2>"$dir/menu.err" &
menu=$!
stop_at_exit "$menu"
shown=""
room_shown() {
  local k
  for ((k = 1; k <= 2 * last; k++)); do
    [ -f "$dir/chat.$k" ] || break
    grep -Eq '^chat 0 rows=3 users=[^ ]+ shown=1$' "$dir/chat.$k" && shown="$dir/chat.$k" && return 0
  done
  ! kill -0 "$menu" 2>/dev/null  # no terminal left to write the next dump
}
wait_until room_shown || true
[ -n "$shown" ] || room_shown || true
kill "$menu" 2>/dev/null || true
wait "$menu" 2>/dev/null || true
[ -n "$shown" ] || fail "the chat never showed its room: $(grep -h '^chat ' "$dir"/chat.* | sort | uniq -c) $(cat "$dir/menu.err")"
grep -q '^chat-row .* trader: Доброе утро всем :-)$' "$shown" || fail "rows: $(grep '^chat-row' "$shown")"
grep -q '^active Chat$' "$shown" || fail "active: $(grep '^active' "$shown")"
grep -q '^focus Chat ChatInputEdit$' "$shown" || fail "focus: $(grep '^focus' "$shown")"

# Typed at once into the chat's input line as it is made.
use_home typing
steps="1000:command 32957;1010:key Shift;1020:type С;1030:type топ под 1.0850 ;1040:key Shift;1050:type :)"
steps+=";1060:key Up;1070:key F5;1080:key Enter"
CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=1100 CORVANT_STEPS="$steps" \
  "$terminal" -L"demo" -P"demo" >/dev/null 2>"$dir/typing.err" || fail "the typing run ended with $?: $(cat "$dir/typing.err")"
[ "$(log_value '/^dealer: chat 2006: /p')" = "dealer: chat 2006: 77|0|0|Стоп под 1.0850 :)" ] ||
  fail "sent: $(grep 'chat 2006' "$work/dealer.log")"

# To the fifth screen (news, the chat, the system messages) by keys, then
# the keys that used to end the terminal there; the screens are built as
# the keys come.
use_home screens
steps="1000:key Ctrl+PgDown;1010:key Ctrl+PgDown;1020:key Ctrl+PgDown;1030:key Ctrl+PgDown;1040:dump $dir/news.txt"
steps+=";1050:key Shift;1060:key Ctrl+Tab;1070:key Up;1080:dump $dir/back.txt;1090:key Ctrl+Tab;1100:key Shift"
steps+=";1110:key Up;1120:key F5;1130:dump $dir/again.txt"
CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=1140 CORVANT_STEPS="$steps" \
  "$terminal" -L"demo" -P"demo" >/dev/null 2>"$dir/screens.err" || fail "the screens' run ended with $?: $(cat "$dir/screens.err")"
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
