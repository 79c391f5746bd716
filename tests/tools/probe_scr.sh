#!/usr/bin/env bash
# corvant-probe scr convert: an old screen file to the golden new one; a
# format error, a version without converter and a damaged file each fail
# with exit 1 and a reason, and write nothing.
set -euo pipefail
probe="$1/corvant-probe"
data="$CORVANT_TEST_DATA_DIR/shell/screens"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$probe" scr convert "$data/version1.scr" "$tmp/new.scr" >/dev/null
cmp "$data/version1_converted.scr" "$tmp/new.scr"

fails() {  # file, expected part of the reason
  local status=0
  "$probe" scr convert "$1" "$tmp/out.scr" 2>"$tmp/err" || status=$?
  [ "$status" = 1 ] || { echo "$1: exit $status: $(cat "$tmp/err")"; exit 1; }
  grep -q "$2" "$tmp/err" || { echo "$1: reason '$(cat "$tmp/err")'"; exit 1; }
  [ ! -e "$tmp/out.scr" ] || { echo "$1: wrote a file"; exit 1; }
}
printf '<?xml version="1.0"?><S version="1"><Nodes><n n="0"><parent>-1</parent><isView>1</isView><template parent="chart"><data/><Scope/></template></n></Nodes></S>' >"$tmp/lower.scr"
fails "$tmp/lower.scr" "format error"
printf '<?xml version="1.0"?><S version="3"><Nodes/></S>' >"$tmp/v3.scr"
fails "$tmp/v3.scr" "No appropriate converter!"
printf 'not xml' >"$tmp/bad.scr"
fails "$tmp/bad.scr" "cannot be read"
echo ok
