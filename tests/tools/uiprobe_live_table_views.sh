#!/usr/bin/env bash
# corvant-uiprobe view logged on to corvant-dealer, for the table views the
# data manager's live tasks fill: the account state, the settled trades and
# the orders journal after a trade was closed by a market order, the rates
# board with the dealer's prices and day's range, and the tick view.
set -euo pipefail
source "$(dirname "$0")/lib/dealer_uiprobe.sh" "$1"
cat > "$work/data.dealer" <<'DATA'
account 1001 s3cr3t number=123456 kind=2 access=0
account 1002 s3cr3t number=123457 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=1000 high=1.0902 low=1.0811
instrument 2 USD/JPY pips=0.01 bid=149.20 ask=149.23 lot=100000 margin=1000 high=149.87 low=148.95
balance 1001 100000
trade 1001 1 1 buy 1 1.0840
trade 1001 7 2 buy 1 149.00
push rates every=200
DATA
start_dealer "$work/data.dealer"
session=(--port "$port" --login 1001 --password s3cr3t)

# Before any session asks for rates the close fills at the dealer's bid.
out=$(kept "$probe" order send "${session[@]}" --instrument 2 --side sell --amount 100000 --close 7)
order=$(sed -n 's/^order: status=10 id=\([0-9]*\) price=149.2$/\1/p' <<<"$out")
[ -n "$order" ] || fail "closing trade 7: $out"

# The three book views side by side (each its own session); the board and
# the tick view log on as another client, whose rates list no other session
# writes.
views=()
for type in 9 3 7; do
  kept "$uiprobe" view --type "$type" "${session[@]}" --do "wait 1000" --dump > "$work/view$type.out" &
  views+=($!)
done
rates=(--port "$port" --login 1002 --password s3cr3t)
board=$(kept "$uiprobe" view --type 6 "${rates[@]}" --do "wait 1500" --dump)
ticks=$(kept "$uiprobe" view --type 10 --instrument "EUR|USD" "${rates[@]}" --do "wait 1500" --dump)
wait "${views[@]}"

out=$(cat "$work/view9.out")
expect "account attached" "$out" '^attached 1$'
# Balance 100000 + 20000 of the settled trade, which is the realised profit
# (20 %); the open trade's profit apart; one lot's margin in use.
expect "account row" "$out" $'^123456\t100000\t0   \t.*\t120000\t.*\t1000\t[0-9.]+$'
expect "realised apart from open" "$out" $'^123456\t([^\t]*\t){6}20000\t20\t120000\t-?[0-9]+\.[0-9]{2}\t'

out=$(cat "$work/view3.out")
expect "settled attached" "$out" '^attached 1$'
expect "settled row" "$out" $'^123456\t7\tUSD\\|JPY\tBUY\t100,000\t149 \t149\\.2\t0   \t0   \t20000\t'

out=$(cat "$work/view7.out")
expect "journal row" "$out" $'^123456\t'"$order"$'\tUSD\\|JPY\tSELL\t100,000\t.*\tClose\tExecuted\t\t7\t'
# Set and done (execution) date and time, both this century's.
day=$'[0-9]{2}/[0-9]{2}/20[0-9]{2}\t[0-9]{2}:[0-9]{2}:[0-9]{2}\t'
expect "journal times" "$out" $'^123456\t'"$order"$'\t.*\tExecuted\t\t7\t'"$day$day"

# The board shows the pushed prices of both instruments and the dealer's
# day's range.
expect "board logon" "$board" '^logon: ok$'
expect "board EUR" "$board" $'^EUR\\|USD\t[0-9:]{8}\t1\\.08[0-9]{2}[^\t]*\t1\\.08[0-9]{2}[^\t]*\t1\\.0902\t1\\.0811$'
expect "board JPY" "$board" $'^USD\\|JPY\t[0-9:]{8}\t149\\.[0-9]{2}[^\t]*\t149\\.[0-9]{2}[^\t]*\t149\\.87\t148\\.95$'

expect "tick caption" "$ticks" '^caption .* EUR\|USD$'
expect "tick row" "$ticks" $'^[0-9:]{8}\t1\\.08[0-9]{2}\t1\\.08[0-9]{2}$'
echo ok
