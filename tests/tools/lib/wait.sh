# Shared by the checks (sourced, not a check of its own). wait_until CMD...
# runs the command every 50 ms until it succeeds: a check waits for the
# event itself (a log line, a socket, a file), however long a loaded or
# small machine takes to get there. It gives up, returning 1, only after
# CORVANT_CHECK_WAIT_S seconds (default 120), well inside the test's
# time-out, so that a run that will never get there still ends with a
# message of its own.
wait_until() {
  local deadline=$((SECONDS + ${CORVANT_CHECK_WAIT_S:-120}))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
