# Shared by the checks (sourced, not a check of its own): a program whose
# standard error a check does not read runs through one of these instead of
# having that output thrown away, so that a check that fails shows what
# failed (a sanitizer's report among it) and one that passes stays quiet.
# kept CMD...           runs CMD with its standard error set aside; when
#                       CMD fails (a status not 0) or a sanitizer
#                       reported, that output is printed on the check's
#                       standard error under a line naming the command and
#                       its status. Gives CMD's status.
# fails_cleanly CMD...  for a command the check expects to fail: true when
#                       CMD ended with a status from 1 to 127 and no
#                       sanitizer reported; otherwise (it succeeded, was
#                       killed by a signal, or a sanitizer reported) false,
#                       with its error output printed as by kept.
# Both run CMD in the shell itself, so that a variable set before them
# (VAR=VALUE kept CMD) reaches CMD.

# A sanitizer's report in an error output file.
sanitizer_reported() {
  grep -Eq '^==[0-9]+==ERROR: |^SUMMARY: [A-Za-z]+Sanitizer|^WARNING: ThreadSanitizer|: runtime error: ' "$1"
}

# show_errors FILE STATUS CMD...
show_errors() {
  local file="$1" status="$2"
  shift 2
  {
    echo "--- standard error of (status $status): $*"
    cat "$file"
    echo "--- end of its standard error"
  } >&2
}

kept() {
  local err status=0
  err=$(mktemp)
  "$@" 2>"$err" || status=$?
  if [ "$status" != 0 ] || sanitizer_reported "$err"; then show_errors "$err" "$status" "$@"; fi
  rm -f "$err"
  return "$status"
}

fails_cleanly() {
  local err status=0 clean=1
  err=$(mktemp)
  "$@" 2>"$err" || status=$?
  if [ "$status" = 0 ] || [ "$status" -gt 127 ] || sanitizer_reported "$err"; then
    clean=0
    show_errors "$err" "$status" "$@"
  fi
  rm -f "$err"
  [ "$clean" = 1 ]
}
