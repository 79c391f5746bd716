#!/usr/bin/env bash
# corvant-uiprobe view --type 11: the news view's headlines (newest on top,
# a repeated update adds nothing), a row without a story, a story asked for
# and arrived, the story font from a screen file, the story printed to PDF.
set -euo pipefail
source "$(dirname "$0")/lib/views.sh" "$1"
source "$(dirname "$0")/lib/errors.sh"
news="$data/NewsRU.xml"
view() { kept "$uiprobe" view --type 11 "$@"; }

out=$(view --feed "$news,$news" --dump)
expect "newest on top" "$out" $' 14.12 11:45\tCentral bank meets\t42\t-1'
expect "state picture" "$out" $' 14.12 10:30\tRates steady\t41\t1'
expect "oldest last" "$out" $' 14.12 09:05\tDealing hours over the holidays\t0\t-1'
[ "$(grep -c $'\t' <<<"$out")" = 3 ] || { echo "repeated update added rows:"; echo "$out"; exit 1; }
expect "default font" "$out" "font 12"
expect "caption" "$out" "caption Новости на русском языке"

out=$(view --feed "$news" --choose 2 --dump)
expect "own text" "$out" "story Dealing hours over the holidays"

out=$(view --feed "$news" --choose 0 --dump)
expect "asked" "$out" $' 14.12 11:45\tCentral bank meets\t42\t2'
expect "waiting" "$out" "waiting 42"

pdf="$CORVANT_HOME/story.pdf"
out=$(view --feed "$news" --choose 0 --story "$data/news_story.txt" --pdf "$pdf" --dump)
expect "arrived" "$out" $' 14.12 11:45\tCentral bank meets\t42\t3'
expect "detached" "$out" "waiting 0"
text=$(pdftotext -layout "$pdf" -)
grep -q "Central bank meets" <<<"$text" || { echo "no headline in PDF:"; echo "$text"; exit 1; }
grep -q "The bank held its rate at four percent" <<<"$text" || { echo "no story in PDF:"; echo "$text"; exit 1; }

printf '<?xml version="1.0"?>\n<View type="11" name="News"><FontSize>-5</FontSize></View>\n' >"$CORVANT_HOME/view.xml"
out=$(view --scr-view "$CORVANT_HOME/view.xml" --feed "$news" --dump)
expect "font clamped" "$out" "font 6"

# The command table: the story font by 226/227 and the keypad, every
# headline printed by the standard print command, the arrow keys opening
# the next story with the pane emptied first, a right click opening the
# chosen story and the view's menu.
out=$(view --feed "$news" --do "command 226" --do "command 226" --do "command 227" --dump)
expect "font bigger" "$out" "font 13"
expect "pane font" "$out" "pane font 13"
out=$(view --feed "$news" --choose 1 --do "key KpPlus" --do "key KpMinus" --do "key KpMinus" --dump)
expect "keypad sizes" "$out" "font 11"
out=$(view --feed "$news" --print-record --do "command 57607")
expect "one job" "$out" "print 1 pages"
for headline in "Заголовки новостей" "Central bank meets" "Rates steady" "Dealing hours over the holidays"; do
  grep -q "^print 1: .*$headline" <<<"$out" || { echo "not printed: $headline"; echo "$out"; exit 1; }
done
out=$(view --feed "$news" --choose 2 --do "key Up" --dump)
expect "up one row" "$out" "current 1"
expect "next story asked" "$out" "waiting 41"
expect "pane emptied" "$out" "pane "
out=$(view --feed "$news" --choose 2 --do "key Home" --dump)
expect "home" "$out" "waiting 42"
out=$(view --feed "$news" --choose 2 --do "rclick 100,60" --dump)
expect "menu" "$out" "menu shown"
