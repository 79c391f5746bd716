#!/usr/bin/env bash
# corvant-probe chart graph: pane layout, the body drag, hit order, Ctrl
# copies, moving between panes and deletion with its question.
set -euo pipefail
probe="$1/corvant-probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
run() { printf '%s\n' "$@" > "$work/script.txt"; "$probe" chart graph "$work/script.txt"; }

out=$(run "size 600 343" "panes 100 100 100" dump)
grep -q "pane 1 top=0 height=101" <<<"$out" || fail "layout: $out"
grep -q "pane 2 top=107 height=100" <<<"$out" || fail "layout: $out"
grep -q "pane 3 top=213 height=100" <<<"$out" || fail "layout: $out"

out=$(run "size 600 343" "bars 1000" "scope 800 900" "down 100 50" "move 373 50" "up 373 50" dump "down 700 50" dump)
[ "$(grep -c '^scope 750 850$' <<<"$out")" = 2 ] || fail "body drag: $out"
grep -qx "hit graph cursor 32644 result 0" <<<"$(sed -n 8p <<<"$out")" || fail "down outside: $out"

out=$(run "size 600 343" "bars 100" "scope 0 99" "panes 100 100" \
  "object A 10 40 0 10 pane 2" "object B 20 50 0 10 pane 2 clone" \
  "down 200 200" "up 200 200" \
  "down 250 200 ctrl" "move 300 200" "up 300 200" \
  "down 200 200 ctrl" "move 230 200" "up 230 200" dump)
[ "$(sed -n 1p <<<"$out")" = "hit A cursor 32646 result 1" ] || fail "overlap: $out"
grep -qx "objects A@2 B@2 B'@2" <<<"$out" || fail "ctrl copies: $out"

out=$(run "size 600 343" "bars 100" "panes 100 100" "object A 10 40 0 10 pane 1" "object B 10 40 0 10 pane 2" "movedown B" dump)
grep -qx "objects A@1 B@1" <<<"$out" || fail "movedown: $out"
[ "$(grep -c '^pane ' <<<"$out")" = 1 ] || fail "pane not removed: $out"

out=$(run "size 600 343" "bars 100" "object C 60 70 0 10" "object D 80 90 0 10 undeletable" "object E 80 90 0 10 owner C" \
  "select E" "answer no" "delete selected" "delete D" "delete D force" "answer yes" "delete selected" dump)
grep -q "^question: .* -> no$" <<<"$out" || fail "no question: $out"
[ "$(grep '^deleted' <<<"$out" | tr '\n' ' ')" = "deleted 0 deleted 0 deleted 1 deleted 1 " ] || fail "deletion: $out"
grep -qx "objects E@1" <<<"$out" || fail "after deletion: $out"
echo ok
