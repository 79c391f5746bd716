#!/usr/bin/env bash
# corvant-uiprobe chat and the chat's dialogs logged on to corvant-dealer:
# a user with a nick and automatic logon enters at once and sees the common
# room's message; a typed message (Latin or Cyrillic) goes out with its angle brackets gone
# (the smiley code kept) and comes back through event 21; a user without a
# nick is asked for one until the server takes it or the prompt is
# cancelled; a banned user stays outside silently and gets the box when he
# asks to enter; the settings dialog saves the order setting.
set -euo pipefail
source "$(dirname "$0")/lib/dealer_uiprobe.sh" "$1"
cat > "$work/data.dealer" <<'DATA'
account demo demo number=100001
account fresh fresh number=100002
account other other number=100003
account outlaw outlaw number=100004
chat-user demo id=77 nick=bob colour=FF8000 special=1 autologin=1
chat-user fresh id=78
chat-user other id=79 nick=alice
chat-user outlaw id=80 nick=zed autologin=1 banned=1
chat-message 0 alice "привет :-)"
DATA
start_dealer "$work/data.dealer"
as() { echo --port "$port" --login "$1" --password "$1"; }

out=$(kept "$uiprobe" chat $(as demo) --size 800x600 --do "wait 1000" --dump --pixel 700,400)
expect "entered" "$out" '^entered 1$'
expect "caption" "$out" '^caption Чат\. Главная комната$'
expect "message" "$out" $'^row [0-9]{2}:[0-9]{2}:[0-9]{2}\talice:\tпривет :-\\)$'
expect "users" "$out" '^users bob$'
expect "user list" "$out" '^700,400 242,242,255$'
refuse "no prompt" "$out" '^dialog'
grep -q '^dealer: chat 2005:$' "$work/dealer.log" || fail "no chat logon"

out=$(kept "$uiprobe" chat $(as demo) --size 800x600 --do "type x ]:-> <b>y</b>" --do "key Enter" --do "wait 1000" --dump)
grep -qx 'dealer: chat 2006: 77|0|0|x ]:-> by/b' "$work/dealer.log" || fail "sent: $(grep 'chat 2006' "$work/dealer.log")"
expect "event 21" "$out" $'^row .*\tbob:\tx \\]:-> by/b$'

# Typing takes Cyrillic as a Russian keyboard gives it: it goes out in the
# wire's code page and comes back as typed.
out=$("$uiprobe" chat $(as demo) --size 800x600 --do "type Всем привет, Ёж!" --do "key Enter" --do "wait 1000" --dump 2>&1)
grep -qx 'dealer: chat 2006: 77|0|0|Всем привет, Ёж!' "$work/dealer.log" ||
  fail "sent: $(grep 'chat 2006' "$work/dealer.log") / $out"
expect "read back" "$out" $'^row .*\tbob:\tВсем привет, Ёж!$'

out=$("$uiprobe" chat $(as fresh) --size 800x600 --do "command 32947" --do "set 1002 alice" --do "press ok" \
      --do "press cancel" --dump 2>&1)
expect "asked" "$out" '^dialog 1002|^dialog '
expect "taken" "$out" 'Такой ник уже занят'
expect "still outside" "$out" '^entered 0$'
[ "$(grep -c '^dealer: chat 2002: alice$' "$work/dealer.log")" = 1 ] || fail "nick asked: $(grep 'chat 2002' "$work/dealer.log")"

out=$("$uiprobe" chat $(as outlaw) --size 800x600 --dump 2>&1)
expect "banned" "$out" '^entered 0$'
refuse "silent" "$out" 'вход в чат закрыт'
out=$("$uiprobe" chat $(as outlaw) --size 800x600 --do "command 32947" --dump 2>&1)
expect "ban box" "$out" 'Для вашего счета вход в чат закрыт'

out=$(kept "$uiprobe" dialog chat-settings $(as demo) --do "check 1219" --do "press 1")
grep -qx 'dealer: chat 2007: 77|1|FF8000|1|1' "$work/dealer.log" || fail "settings: $(grep 'chat 2007' "$work/dealer.log")"
expect "saved" "$out" '^saved 1$'
echo "uiprobe_live_chat: ok"
