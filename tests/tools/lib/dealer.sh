# Shared by the command-line checks that run corvant-dealer (sourced with the
# tools' build folder as its argument, not a check of its own). Sets $probe,
# $dealer, a scratch folder $work (also the program folder's parent,
# removed at exit); start_dealer DATA_FILE starts the dealer on a free port,
# logging to $work/dealer.log (further arguments go to the dealer), and sets
# $port and $dealer_pid; stop_dealer ends it; log_value reads a value off
# the dealer's log; fail prints the reason and the log; stop_at_exit PID
# has a process the check started ended with it; start_archive_dealer
# starts it with account 7 (password pw) and EUR/USD as instrument 1, its
# charts folder holding January 2008's one-minute EUR/USD archive, and sets
# $archive, that file, and $web, the dealer's web folders. KEEP=1 keeps
# the scratch folder.
probe="$1/corvant-probe"
dealer="$1/corvant-dealer/corvant-dealer"
work=$(mktemp -d)
export CORVANT_HOME="$work/home"
mkdir -p "$CORVANT_HOME"
dealer_pid=""
at_exit_pids=()
stop_at_exit() { at_exit_pids+=("$1"); }
fail() { echo "FAIL: $*"; echo "--- dealer log"; cat "$work/dealer.log"; exit 1; }
stop_dealer() {
  if [ -n "$dealer_pid" ]; then
    kill "$dealer_pid" 2>/dev/null || true
    wait "$dealer_pid" 2>/dev/null || true
  fi
  dealer_pid=""
}
source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"
source "$(dirname "${BASH_SOURCE[0]}")/errors.sh"
# What a sed expression prints of the dealer's log once the line is there;
# empty when it never came (the dealer ended without it, or wait_until gave
# up).
log_has() {
  [ -n "$(sed -n "$1" "$work/dealer.log")" ] && return 0
  # No dealer left to write it.
  [ -z "$dealer_pid" ] || ! kill -0 "$dealer_pid" 2>/dev/null
}
log_value() {
  wait_until log_has "$1" || true
  sed -n "$1" "$work/dealer.log"
}
start_dealer() {
  # The log exists before the first look at it, whenever the dealer's shell
  # gets to open it.
  : > "$work/dealer.log"
  "$dealer" --port 0 --data "$1" "${@:2}" > "$work/dealer.log" 2>&1 &
  dealer_pid=$!
  port=$(log_value 's/^dealer: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p')
  [ -n "$port" ] || fail "the dealer did not start"
}
cleanup() {
  local pid
  for pid in "${at_exit_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  stop_dealer
  if [ -n "${KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
start_archive_dealer() {
  archive="$CORVANT_TEST_DATA_DIR/data/2008_1-EURUSD-1M.txt.zip"
  mkdir -p "$work/charts"
  cp "$archive" "$work/charts/"
  cat > "$work/data.dealer" <<'DATA'
account 7 pw number=7 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.4000 ask=1.4003
row 3002 Time="2008-08-01 12:00:00"
DATA
  start_dealer "$work/data.dealer" --charts "$work/charts"
  web=$(log_value 's/^dealer: web folders at \(.*\)$/\1/p')
  [ -n "$web" ] || fail "the dealer serves no web folders"
}
