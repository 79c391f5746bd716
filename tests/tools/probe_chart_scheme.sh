#!/usr/bin/env bash
# corvant-probe chart scheme: presets, a scheme element read with its
# defaults, and a user scheme stored in the program folder.
set -euo pipefail
probe="$1/corvant-probe"
export CORVANT_HOME=$(mktemp -d)
trap 'rm -rf "$CORVANT_HOME"' EXIT
fail() { echo "$*"; exit 1; }

[ "$("$probe" chart scheme show Standard | sed -n 7p)" = "Chart 252,172,1" ] || fail "Standard preset"
printf '<?xml version="1.0" encoding="windows-1251"?>\r\n<GraphColorScheme name="x"><Background R="0" G="0" B="0"/><RulerText R="255" G="255" B="255"/></GraphColorScheme>' \
  > "$CORVANT_HOME/dark.xml"
out=$("$probe" chart scheme read "$CORVANT_HOME/dark.xml" | tr '\n' ';')
[ "$out" = "Background 0,0,0;Frame 0,0,0;Grid 0,0,0;GridSeparator 0,0,0;RulerText 255,255,255;RulerTextBackGround 128,162,189;Chart 0,0,0;CandleUp 0,0,0;CandleDown 0,0,0;" ] \
  || fail "read: $out"
"$probe" chart scheme save 'A&B "x" <y>' "$CORVANT_HOME/dark.xml" > /dev/null
[ "$("$probe" chart scheme show 'A&B "x" <y>' | sed -n 5p)" = "RulerText 255,255,255" ] || fail "user scheme not reloaded"
grep -q 'name="A&amp;B &quot;x&quot; &lt;y&gt;"' "$CORVANT_HOME/UserColorSchemes.xml" || fail "file: $(cat "$CORVANT_HOME/UserColorSchemes.xml")"
echo ok
