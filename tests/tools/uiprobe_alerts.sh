#!/usr/bin/env bash
# corvant-uiprobe alerts: an above alert goes once when the ask passes the
# level and releases its subscription; two in one update both go, the later
# released first; "order" opens a buy.
set -euo pipefail
source "$(dirname "$0")/lib/views.sh" "$1"
source "$(dirname "$0")/lib/errors.sh"
alerts() { kept "$uiprobe" alerts "$@"; }
one="$data/alert_rates_1.xml"
two="$data/alert_rates_2.xml"

out=$(alerts --add '1 above 1.2000' --feed "$one,$two,$two" --dump)
expect "subscribed" "$out" "subscription: add 1"
expect "alert" "$out" "alert: Рынок Выше | EUR|USD 1.2"
expect "sound" "$out" 'sound: sound\alarm.wav'
expect "released" "$out" "subscription: release 1"
[ "$(grep -c '^alert:' <<<"$out")" = 1 ] || { echo "not exactly one alert:"; echo "$out"; exit 1; }
[ "$(grep -c $'\t' <<<"$out")" = 0 ] || { echo "the list is not empty:"; echo "$out"; exit 1; }

out=$(alerts --add '1 above 1.2000' --add '2 above 130 order' --add '1 below 1.0' --feed "$two" --dump)
expect "buy" "$out" "order dialog: instrument=2 buy market"
[ "$(grep '^subscription: release' <<<"$out" | tr '\n' ' ')" = "subscription: release 2 subscription: release 1 " ] ||
  { echo "releases not later first:"; echo "$out"; exit 1; }
expect "the third waits" "$out" $'EUR|USD\t1.0\tНиже\t\t2'
