#!/usr/bin/env bash
# A system message the server holds reaches the terminal through the data
# manager and opens one message window; the run still ends when the main
# window closes with that window open. The next run knows the message and
# opens none.
set -euo pipefail
source "$(dirname "$0")/lib/terminal.sh" "$1"

{
  cat "$demo"
  echo 'row 3001 id=1 contents="Сервер будет перезапущен в 22:00" time="2026-12-14 10:15:00"'
} >"$work/data.dealer"
start_dealer "$work/data.dealer"
point_at_dealer

for run in 1 2; do
  set +e
  CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=2500 CORVANT_DUMP_UI="$work/ui$run.txt" \
    timeout 60 "$terminal" -L"demo" -P"demo" >/dev/null 2>"$work/err$run"
  rc=$?
  set -e
  [ "$rc" = 0 ] || fail "run $run: exit $rc (124: it did not end): $(cat "$work/err$run")"
done
[ "$(grep -c '^window Dlg_SystemMessage ' "$work/ui1.txt")" = 1 ] || fail "first run: $(grep '^window' "$work/ui1.txt")"
if grep -q '^window Dlg_SystemMessage ' "$work/ui2.txt"; then fail "a known message was shown again"; fi
echo ok
