#!/usr/bin/env bash
# Crafted chat lines cost another viewer of the room nothing, on a quiet
# market (the dealer pushes no rates) and a sound line: two sessions in one
# room, one posting lines whose one-row reply ends in a planted frame
# (corvant-probe plant: a rates push, a request id, a probe-like id), the
# other viewing the room while a request of its own waits on the same
# connection. The ids a writer can know are those its own connection gives
# out, as its probe prints them: it plants the id its connection gave its
# latest request. Each connection gives its ids through a permutation keyed
# at its connect, so that id names nothing of the viewer's; were the ids
# counts, or the key shared, it would name one the viewer gave out. A line every 10 s for
# 5 minutes against the 120-s watchdog is scaled down to 30 lines every
# 500 ms against the viewer's watchdog of 6 s (the poster's keeps its
# minutes: only the viewer is under test). The viewer shows every row, no
# request of its fails and its watchdog never reconnects.
set -euo pipefail
source "$(dirname "$0")/lib/dealer.sh" "$1"

lines=30        # crafted lines, a third of each kind
pace_ms=500     # one line every 10 s ...
watchdog_ms=6000  # ... against a 120-s watchdog

cat > "$work/data.dealer" <<'DATA'
account viewer pw1 number=1 kind=2 access=0
account poster pw2 number=2 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.2345 ask=1.2348
chat-user viewer id=1 nick=viewer
chat-user poster id=2 nick=poster colour=00FF80
# The viewer's own request that waits while the lines come (the room list,
# on the connection the room's messages come on).
query 2009 delay=1500
DATA

mkfifo "$work/steer" "$work/viewer.in" "$work/poster.in"
start_dealer "$work/data.dealer" --steer "$work/steer"
exec 7<>"$work/steer"

"$probe" dm --port "$port" --login viewer --password pw1 --reconnect-after "$watchdog_ms" \
  --script "$work/viewer.in" > "$work/viewer.out" 2>&1 &
viewer_pid=$!
stop_at_exit "$viewer_pid"
exec 8>"$work/viewer.in"
"$probe" dm --port "$port" --login poster --password pw2 --script "$work/poster.in" > "$work/poster.out" 2>&1 &
poster_pid=$!
stop_at_exit "$poster_pid"
exec 9>"$work/poster.in"

show() { echo "--- viewer"; cat "$work/viewer.out"; echo "--- poster"; cat "$work/poster.out"; }
viewer_has() { grep -q "$1" "$work/viewer.out"; }
gone() { ! kill -0 "$1" 2>/dev/null; }

# Both in room 0; the viewer watches its rows.
printf 'attach chat room=0\nattach chatusers room=0\nchat-rows 1\nawait 1 1\n' >&8
printf 'chat-post 0 here\n' >&9
wait_until viewer_has '^chat-row view=1 b=1 ' || { show; fail "the viewer never showed the first row"; }
# A line posted through the dealer's steering, while both are connected.
echo 'chat-message 0 poster "steered in"' >&7
wait_until viewer_has '^chat-row view=1 b=2 .*text="steered in"' || { show; fail "the steered line never showed"; }

# Each probe prints the id its connection gave a request once it went out:
# the viewer's that waits, and the writer's own.
asked() { [ "$(grep -c '^send 2009: id=' "$work/viewer.out")" -ge "$1" ]; }
own_asked() { [ "$(grep -c '^send 2100: id=' "$work/poster.out")" -ge "$1" ]; }
own_id() { sed -n 's/^send 2100: id=\([0-9]*\)$/\1/p' "$work/poster.out" | tail -n 1; }
plant() {
  "$probe" plant chat-line --nick poster --colour 00FF80 --plant "$1" | sed -n 's/^step: //p'
}
rates_line=$(plant rates)
probe_line=$(plant probe)
[ -n "$rates_line" ] && [ -n "$probe_line" ] || fail "plant gave no step"
# The kinds in turn. The last line, a rates push's, comes once the viewer
# has shown every row before it (a frame it could not judge yet is held
# until its stall probe is answered): its reply is then one row alone, as
# every line's is at the real pace, and in a quiet room nothing but another
# line could bring a row that was not delivered. A row lost before it is
# told by the count at the end.
for ((i = 0; i < lines; ++i)); do
  [ "$i" -lt $((lines - 1)) ] || CORVANT_CHECK_WAIT_S=20 wait_until viewer_has "^chat-row view=1 b=$((lines + 1)) " || true
  case $(((i + 1) % 3)) in
    0) printf '%s\n' "$rates_line" >&9 ;;
    1) printf 'send 2009 1\n' >&8
       wait_until asked $((i / 3 + 1)) || { show; fail "the viewer's request never went out"; }
       printf 'send 2100\n' >&9
       wait_until own_asked $((i / 3 + 1)) || { show; fail "the writer's own request never went out"; }
       printf '%s\n' "$(plant "request=$(own_id)")" >&9 ;;
    2) printf '%s\n' "$probe_line" >&9 ;;
  esac
  sleep "$(printf '0.%03d' "$pace_ms")"
done

# Every row within a time far shorter than the watchdog's, then the counts.
total=$((lines + 2))
printf 'await-rows 1 %d %d\ncounts\n' "$total" $((watchdog_ms * 2 / 3)) >&8
printf 'counts\n' >&9
exec 8>&- 9>&-
wait_until gone "$viewer_pid" || { show; fail "the viewer did not end"; }
wait_until gone "$poster_pid" || { show; fail "the poster did not end"; }

show
sent=$(grep -c '^chat-post 0: sent$' "$work/poster.out" || true)
[ "$sent" = $((lines + 1)) ] || fail "the poster sent $sent of $((lines + 1)) lines"
rows=$(sed -n 's/^rows view=1: \([0-9]*\) of .*/\1/p' "$work/viewer.out")
counts=$(grep '^counts: ' "$work/viewer.out" || true)
echo "viewer: $rows of $total rows shown; $counts"
failed=$(sed -n 's/^counts: failed=\([0-9]*\) .*/\1/p' <<<"$counts")
reconnects=$(sed -n 's/^counts: .* reconnects=\([0-9]*\) .*/\1/p' <<<"$counts")
problems=()
[ "$rows" = "$total" ] || problems+=("the viewer showed $rows of $total rows")
[ "$failed" = 0 ] || problems+=("$failed requests of the viewer failed")
[ "$reconnects" = 0 ] || problems+=("the viewer's watchdog reconnected $reconnects times")
[ ${#problems[@]} = 0 ] || fail "$(IFS=';'; echo "${problems[*]}" | sed 's/;/; /g')"
