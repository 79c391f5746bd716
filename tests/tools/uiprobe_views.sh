#!/usr/bin/env bash
# corvant-uiprobe view: the rates board's marks, fade and clearing, its
# price formats, an empty filter, the double click's order, the failure box
# (Retry fills again from the latest table, Cancel detaches, F5 attaches
# again), and the tick view's instrument choice.
set -euo pipefail
source "$(dirname "$0")/lib/views.sh" "$1"
source "$(dirname "$0")/lib/errors.sh"
a="$data/rates_a.xml"
b="$data/rates_b.xml"
view() { kept "$uiprobe" view "$@"; }

out=$(view --type 6 --feed "$a,$b" --dump)
expect "risen bid" "$out" $'EUR|USD\t10:01:00\t1.2346{bg=DFD6BA fg=993333 pic=2}\t1.2347\t\t'
expect "fallen ask" "$out" $'USD|JPY\t10:01:00\t135.20\t135.21{bg=C0D3DE fg=325987 pic=3}\t\t'
expect "price formats" "$out" $'GBP|USD\t10:01:00\t10.00\t9.5000\t\t'

out=$(view --type 6 --feed "$a,$b" --wait 2100 --dump)
expect "faded bid" "$out" $'EUR|USD\t10:01:00\t1.2346{bg=FBF6E2 fg=333333 pic=0}\t1.2347\t\t'
expect "faded ask" "$out" $'USD|JPY\t10:01:00\t135.20\t135.21{bg=FBF6E2 fg=333333 pic=1}\t\t'

out=$(view --type 6 --feed "$a,$b,$b" --dump)
expect "unchanged clears" "$out" $'EUR|USD\t10:01:00\t1.2346\t1.2347\t\t'
expect "unchanged clears ask" "$out" $'USD|JPY\t10:01:00\t135.20\t135.21\t\t'

out=$(view --type 6 --filter "$data/empty_filter.xml" --feed "$a" --dump)
expect "empty filter: header" "$out" $'Currency\tTime\tBid\tAsk\tHigh\tLow'
[ "$(grep -c $'\t' <<<"$out")" = 1 ] || { echo "empty filter left rows:"; echo "$out"; exit 1; }
expect "loaded board publishes nothing" "$out" "subscriptions: release=0 add=0 publish=0"

out=$(view --type 6 --feed "$a" --do 'dblclick-cell 3,2' --do 'dblclick-cell 3,1' --do 'dblclick-cell 1,3')
expect "bid sells" "$out" "order dialog: instrument=3 amount=0 sell=1 close=0"
expect "ask buys" "$out" "order dialog: instrument=1 amount=0 sell=0 close=0"
[ "$(grep -c 'order dialog' <<<"$out")" = 2 ] || { echo "time column opened an order:"; echo "$out"; exit 1; }

out=$(view --type 6 --feed "$a,$b" --fault 2 --answer ok --dump)
expect "failure box" "$out" "box: Corvant Pro Error | Rates View Update Failure -> retry"
expect "retry keeps" "$out" "attached 1"
expect "retry fills from the latest table" "$out" $'EUR|USD\t10:01:00\t1.2346{bg=DFD6BA fg=993333 pic=2}\t1.2347\t\t'
out=$(view --type 6 --feed "$a,$b" --fault 2 --answer cancel --dump)
expect "cancel detaches" "$out" "attached 0"
out=$(view --type 6 --feed "$a,$b" --fault 2 --answer cancel --do 'command 32882' --dump)
expect "F5 attaches again" "$out" "attached 1"

out=$(view --type 10 --instrument 'EUR|USD' --feed "$a,$b" --dump)
expect "tick caption" "$out" "caption Тиковые данные EUR|USD"
expect "newest tick on top" "$out" $'10:01:00\t1.2346\t1.2347'
out=$(view --type 10 --instrument 'XAU|USD' --feed "$a" --dump)
expect "unknown instrument: unattached" "$out" "attached 0"
expect "unknown instrument: title only" "$out" "caption Тиковые данные"
out=$(view --type 15 --feed "$data/SysMessages.xml" --dump)
expect "system messages" "$out" $'2026-12-14 10:30{bg=default fg=C0C0C0 pic=-1}\tMargin rates change on Monday.'
echo ok
