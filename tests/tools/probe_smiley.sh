#!/usr/bin/env bash
# corvant-probe smiley and corvant-uiprobe chatwnd: texts into runs (codes
# found by the greedy trie walk, a word kept whole where no picture stands,
# numbers kept whole), the built-in pictures and their frames,
# the frames' timing, a quote and the column borders of the message window.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
probe="$1/corvant-probe"
uiprobe="$1/corvant-uiprobe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

runs=$("$probe" smiley runs 'a :-) b' 'x]:->y' 'O:-(' '*NOT' 'a  b' '=)')
want='text "a"
picture 1 ":-)"
text "b"
text "x"
picture 11 "]:->"
text "y"
text "O:-("
text "*NOT"
text "a"
text ""
text "b"
picture 1 "=)"'
[ "$runs" = "$want" ] || fail "runs: $runs"
# A price is no smiley: both numbers whole, both smileys shown.
runs=$("$probe" smiley runs 'Стоп под 1.0850 ]:-> 1,25 :)')
want='text "Стоп"
text "под"
text "1.0850"
picture 11 "]:->"
text "1,25"
picture 1 ":)"'
[ "$runs" = "$want" ] || fail "prices: $runs"

all=$("$probe" smiley gif all)
[ "$(wc -l <<<"$all")" = 60 ] || fail "gif all: $(wc -l <<<"$all") lines"
grep -qx '0 O:-) 18x22 frames=5' <<<"$all" || fail "slot 0: $all"
grep -qx '59 \*CHTO_TAKOE\* 78x40 frames=1' <<<"$all" || fail "slot 59: $all"
[ "$(sed 's/.*frames=//' <<<"$all" | awk '{s += $1} END {print s}')" = 613 ] || fail "frames in all"
one=$("$probe" smiley gif 11)
[ "$(head -1 <<<"$one")" = '11 ]:-> 28x24 frames=170' ] || fail "gif 11: $(head -1 <<<"$one")"
[ "$(wc -l <<<"$one")" = 171 ] || fail "gif 11 frame lines"
grep -qE '^3 delay=0 disposal=[0-9]$' <<<"$one" || fail "gif 11: no delay-0 frame 3"

# Slot 1: delays 8, 8, 8, 0, 8, 8: a delay-0 frame lasts one tick; after the
# last frame the first comes back on the background.
ticks=$("$probe" smiley ticks 1 40)
[ "$(sed -n 8p <<<"$ticks")" = 'tick 8 frame 1' ] || fail "tick 8: $ticks"
[ "$(sed -n 24p <<<"$ticks")" = 'tick 24 frame 3' ] || fail "tick 24: $ticks"
[ "$(sed -n 25p <<<"$ticks")" = 'tick 25 frame 4' ] || fail "delay 0 lasts one tick: $ticks"
grep -qx 'tick 41 frame 0 background' <<<"$("$probe" smiley ticks 1 41)" || fail "wrap: $("$probe" smiley ticks 1 41 | tail -3)"
fails_cleanly "$probe" smiley ticks 60 1 >/dev/null || fail "slot 60 accepted"

printf '10:00:00\tbob:\thello :-)\n' > "$work/r.tsv"
out=$(kept "$uiprobe" chatwnd --rows "$work/r.tsv" --size 400x200 --do "click 80,12" --do "dblclick 80,12")
[ "$out" = 'quote: bob: hello :-)' ] || fail "quote: $out"
right=$(kept "$uiprobe" chatwnd --rows "$work/r.tsv" --size 400x200 --do "drag 150,2 1000,2" --dump)
grep -qx 'widths=60,[0-9]*' <<<"$right" || fail "widths: $right"
left=$(kept "$uiprobe" chatwnd --rows "$work/r.tsv" --size 400x200 --do "drag 150,2 0,2" --dump)
grep -qx 'widths=60,10' <<<"$left" || fail "drag left: $left"
grep -qx '  2: hello :-)' <<<"$left" || fail "cell: $left"
echo "probe_smiley: ok"
