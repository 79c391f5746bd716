#!/usr/bin/env bash
# A new program folder logged on to the local dealing server, offscreen, as
# a new user meets the charts: the chart of the first welcome screen and the
# chart of the second (its tab chosen as a click would) each show the first
# instrument at one hour with its bars drawn. The terminal switches between
# the two tabs and writes its UI dump after each switch, every second, for
# as long as it runs; the check reads the dumps as they come and is done as
# soon as both charts were seen loaded, however slow the machine.
set -euo pipefail
source "$(dirname "$0")/lib/terminal.sh" "$1"
fail() { echo "FAIL: $1"; [ -f "$dir/run.log" ] && tail -20 "$dir/run.log"; exit 1; }
start_demo_dealer

# Second k: the first tab, its dump q.k; half a second later the second
# tab, its dump c.k. The run ends by itself after its last dump.
last=${CORVANT_CHECK_WAIT_S:-120}
screens="" steps=""
for k in $(seq 1 "$last"); do
  t=$((k * 1000))
  screens+="$t:0,$((t + 500)):1,"
  steps+="$((t + 400)):dump $dir/q.$k;$((t + 900)):dump $dir/c.$k;"
done
CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=$(((last + 1) * 1000)) CORVANT_SELECT_SCREENS="$screens" \
  CORVANT_STEPS="$steps" "$terminal" -L"demo" -P"demo" >"$dir/run.log" 2>&1 &
terminal_pid=$!
stop_at_exit "$terminal_pid"

# chart REFID BARS PAINTER | CAPTION: one chart, more than 100 bars, drawn,
# on EUR at one hour; the second screen's dump names "Графики" in the title.
loaded() {  # loaded FILE
  local line _ bars painter caption
  line=$(grep '^chart ' "$1" 2>/dev/null) || return 1
  [ "$(wc -l <<<"$line")" = 1 ] || return 1
  read -r _ _ bars painter _ caption <<<"$line"
  [ "$bars" -gt 100 ] 2>/dev/null && [ "$painter" = graph ] && grep -q 'EUR' <<<"$caption" &&
    grep -q 'ЧАС' <<<"$caption"
}
seen_quotes="" seen_charts=""
both_loaded() {
  local f
  if [ -z "$seen_quotes" ]; then
    for f in "$dir"/q.*; do loaded "$f" && seen_quotes="$f" && break; done
  fi
  if [ -z "$seen_charts" ]; then
    for f in "$dir"/c.*; do
      loaded "$f" && grep -q '^title .* - Графики - ' "$f" && seen_charts="$f" && break
    done
  fi
  [ -n "$seen_quotes" ] && [ -n "$seen_charts" ] && return 0
  # No terminal left to write the next dump.
  ! kill -0 "$terminal_pid" 2>/dev/null
}
wait_until both_loaded || true
both_loaded || true  # the dumps written just before the terminal ended
[ -n "$seen_quotes" ] || fail "the first screen's chart never loaded: $(grep -h '^chart ' "$dir"/q.* 2>/dev/null | sort | uniq -c)"
[ -n "$seen_charts" ] || fail "the charts screen's chart never loaded: $(grep -h '^\(chart\|title\) ' "$dir"/c.* 2>/dev/null | sort | uniq -c)"
echo "loaded: $(basename "$seen_quotes") $(basename "$seen_charts")"
echo ok
