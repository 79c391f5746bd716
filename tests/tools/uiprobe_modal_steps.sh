#!/usr/bin/env bash
# corvant-uiprobe steps act on the topmost modal window: a dialog that a
# step runs modally takes the following steps until it closes, then the
# rest go back to the window that opened it; one left open when the steps
# ran out is dumped and cancelled, and the probe goes on.
set -euo pipefail
source "$(dirname "$0")/lib/uiprobe_home.sh" "$1"
source "$(dirname "$0")/lib/errors.sh"

# "Соединение ..." (1019) runs the connection settings modally.
out=$(timeout 60 "$uiprobe" dialog login --do "press 1019" --do "set 1098 127.0.0.1" --do "set 1252 2002" \
  --do "press 1" --do "set 1000 demo" --do "press 1" 2>&1)
has "$out" "servers=127.0.0.1:2002,10.0.0.2:443"
grep -q '^result=ok login=demo ' <<<"$out" || { echo "login: $out"; exit 1; }

# Left open: the settings are dumped and cancelled, then the login window.
out=$(timeout 60 "$uiprobe" dialog login --do "press 1019" --do "set 1098 127.0.0.9" --dump 2>&1)
[ "$(grep -c $'^1098\tedit\t127.0.0.9\t' <<<"$out")" = 1 ] || { echo "settings dump: $out"; exit 1; }
grep -q $'^1057\tbutton\t' <<<"$out" || { echo "login dump: $out"; exit 1; }
has "$out" "result=none"

# A step the modal window cannot do fails the run.
fails_cleanly timeout 60 "$uiprobe" dialog login --do "press 1019" --do "press 4711" >/dev/null || { echo "bad step passed (or crashed)"; exit 1; }
echo ok
