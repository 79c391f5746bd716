#!/usr/bin/env bash
# corvant-uiprobe control ...: the line samples' pens, the colour button's
# popup, the hyperlink's schemes, the list's keys, the tooltip's accessors.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
uiprobe="$1/corvant-uiprobe"
expect() {  # expect WHAT OUTPUT LINE-REGEX
  grep -qE -- "$3" <<<"$2" || { echo "$1: no line '$3' in:"; echo "$2"; exit 1; }
}
run() { kept "$uiprobe" "$@"; }

out=$(run control linewidth --item 3 --record)
expect "width 4" "$out" '^SelectPen 0 4 #000000$'
out=$(run control linestyle --item 2 --record)
expect "dot style" "$out" '^SelectPen 2 1 #000000$'
out=$(run control linewidth --item 1 --selected --record)
expect "selected fill" "$out" '#0000[cC]0'

out=$(run control colorbtn --color 0x123456 --popup cancel --do "click 5,5")
expect "popup asked" "$out" '^popup: cancel$'
expect "cancel keeps" "$out" '^color=0x123456 changed=0$'
out=$(run control colorbtn --color 0x123456 --popup pick:0 --do "click 5,5")
expect "pick" "$out" '^color=0x000000 changed=1$'

out=$(run control hyperlink --link 'file:///etc/passwd' --do "click 5,5")
expect "file link" "$out" '^opened=none$'
expect "hand cursor" "$out" '^hand=1$'
out=$(run control hyperlink --link 'https://www.halvex.example/faq' --do "click 5,5")
expect "web link" "$out" '^opened=https://www.halvex.example/faq$'

out=$(run control list --do "key Left" --do "key Left")
expect "left is down" "$out" '^current=2$'
expect "owner told" "$out" '^posted=WM_USER\+102$'

out=$(run control tooltip)
expect "kind 4" "$out" '^SetDelayTime\(4, 700\)=-1$'
expect "kind 0" "$out" '^SetDelayTime\(0, 700\)=-1$'
expect "kind 3" "$out" '^SetDelayTime\(3, 700\)=500$'
expect "edit colours" "$(run control edit)" '^text=0x000000 background=0xF7F0E7$'
echo ok
