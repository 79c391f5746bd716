#!/usr/bin/env bash
# corvant-uiprobe screen over a user's screen file damaged so that it still
# reads but holds no layout (one byte, one bit, a doubled piece), then over
# single bits flipped anywhere in it, saving over the file as the close
# does: a file that gave no layout keeps its bytes, its copy is kept as
# FILE.damaged (a later, other damage as FILE.damaged.2, the first copy
# kept), and the start's notice names both; the same damage met again makes
# no other copy.
set -euo pipefail
uiprobe="$1/corvant-uiprobe"
welcome="$CORVANT_TEST_DATA_DIR/../../resources/screens/Welcome1.scr"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export CORVANT_HOME="$tmp/home"
mkdir -p "$CORVANT_HOME"
file="$tmp/alice_Welcome1.scr"
fail() { echo "$*"; exit 1; }

# screen: runs the probe over $file, saving over it; its output in $tmp/out.
screen() {
  "$uiprobe" screen "$file" --save "$file" --login alice --folder "$tmp/" >"$tmp/out" 2>"$tmp/err" || true
  grep -q '^name=' "$tmp/out" || fail "$1: the probe did not end: $(cat "$tmp/err")"
}

# Bytes of Welcome1.scr with one piece changed (sed over the whole file).
changed() { LC_ALL=C sed -e "$1" "$welcome"; }
n=0
while IFS='|' read -r what edit; do
  n=$((n + 1))
  if [ "$edit" = doubled ]; then
    # The rates view's Node (its 6 lines) given twice.
    LC_ALL=C awk '{kept[NR] = $0; print} /<Node row="0" col="0" LEVEL="3"/ {s = NR}
                  s && NR == s + 5 {for (i = s; i <= NR; i++) print kept[i]; s = 0}' \
      "$welcome" >"$tmp/damaged"
  else
    changed "$edit" >"$tmp/damaged"
  fi
  cmp -s "$tmp/damaged" "$welcome" && fail "$what: the damage changed nothing"
  cp "$tmp/damaged" "$file"
  screen "$what"
  copy="$file.damaged"
  [ "$n" -gt 1 ] && copy="$file.damaged.$n"
  grep -qx 'loaded=0' "$tmp/out" || fail "$what: read as a layout: $(cat "$tmp/out")"
  grep -q "^notice: .*не содержит раскладки.*$copy" "$tmp/out" || fail "$what: no notice naming $copy: $(cat "$tmp/out")"
  cmp -s "$file" "$tmp/damaged" || fail "$what: the file was written over"
  cmp -s "$copy" "$tmp/damaged" || fail "$what: $copy does not hold the damaged bytes"
  [ "$n" -gt 1 ] && { cmp -s "$file.damaged" "$tmp/first" || fail "$what: the first copy changed"; }
  [ "$n" = 1 ] && cp "$tmp/damaged" "$tmp/first"
  # Met again: the copy it has is named, no other is made.
  screen "$what, again"
  grep -q "^notice: .*$copy" "$tmp/out" || fail "$what, again: the notice does not name $copy"
  [ -e "$file.damaged.$((n + 1))" ] && fail "$what, again: a second copy of the same damage"
done <<'CASES'
a pane's row 0 made 5|0,/<Node row="0" col="1"/s//<Node row="5" col="1"/
CLASS 2 made 7|0,/CLASS="2"/s//CLASS="7"/
a bit of CLASS 2 (a 3)|0,/CLASS="2"/s//CLASS="3"/
cols 2 made 7|0,/<cols>2<\/cols>/s//<cols>7<\/cols>/
a doubled Node|doubled
CASES

# Single bits anywhere: the screen shows the layout it read, or the file
# keeps every byte.
size=$(stat -c %s "$welcome")
seed=117
for i in $(seq 1 40); do
  seed=$(((seed * 1103515245 + 12345) % 2147483648))
  bit=$((seed % (size * 8)))
  at=$((bit / 8))
  byte=$(od -An -tu1 -j "$at" -N1 "$welcome" | tr -d ' ')
  flipped=$((byte ^ (1 << (bit % 8))))
  { head -c "$at" "$welcome"; printf "\\$(printf '%03o' "$flipped")"; tail -c +$((at + 2)) "$welcome"; } >"$tmp/damaged"
  rm -f "$file".damaged*
  cp "$tmp/damaged" "$file"
  screen "bit $bit"
  if grep -qx 'loaded=0' "$tmp/out"; then
    cmp -s "$file" "$tmp/damaged" || fail "bit $bit: gave no layout and the file was written over"
  fi
  if [ -e "$file.damaged" ]; then
    cmp -s "$file.damaged" "$tmp/damaged" || fail "bit $bit: the copy does not hold the damaged bytes"
  fi
done
echo ok
