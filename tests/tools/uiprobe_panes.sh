#!/usr/bin/env bash
# A screen's panes from outside: the caption bar's line and buttons, split
# and delete through the focused view's commands, full screen on Esc.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
uiprobe="$1/corvant-uiprobe"
check() {
  [ "$2" = "$3" ] || { echo "$1: expected"; echo "$2"; echo "got"; echo "$3"; exit 1; }
}
out=$(kept "$uiprobe" panes --size 300x200 --pixel 5,16 --dump | grep -v '^fullscreen')
check "caption" $'view Empty button 3 285,1 13x13 enabled
view Empty button 32894 269,1 13x13 enabled
view Empty button 2 253,1 13x13 enabled
view Empty button 1 237,1 13x13 enabled
5,16 109,143,217' "$out"
out=$(kept "$uiprobe" panes --size 800x600 --do "command 1" --tree)
check "split" $'main 2x1\n  split 1x2\n    view 1 Empty 0,0 400x560\n    view 1 Empty 0,1 395x560\n  tabs\nfullscreen=off' "$out"
one=$'main 2x1\n  view 1 Empty 0,0 800x560\n  tabs\nfullscreen=off'
out=$(kept "$uiprobe" panes --size 800x600 --do "command 2" --do "command 3" --tree)
check "split and delete" "$one" "$out"
out=$(kept "$uiprobe" panes --size 800x600 --do "command 3" --tree)
check "delete the root pane" "$one" "$out"
out=$(kept "$uiprobe" panes --size 800x600 --do "key Esc" --do "command 1" --tree | grep -v '^fullscreen view')
check "full screen" $'main 2x1\n  tabs\nfullscreen=on' "$out"
out=$(kept "$uiprobe" panes --size 800x600 --do "key Esc" --do "key Esc" --tree)
check "and back" "$one" "$out"
echo ok
