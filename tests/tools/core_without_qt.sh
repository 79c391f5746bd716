#!/usr/bin/env bash
# The core libraries (and so their test programs and the probe) must not
# depend on Qt.
set -euo pipefail
bin="$1"
build="$bin/.."
status=0
for exe in "$build"/tests/corvant_tests_* "$bin/corvant-probe"; do
  case "$exe" in *_ui|*_qt) continue ;; esac
  [ -x "$exe" ] || continue
  if ldd "$exe" | grep -q 'libQt'; then
    echo "$(basename "$exe") links Qt"
    status=1
  fi
done
exit $status
