#!/usr/bin/env bash
# The core libraries and their test programs must not depend on Qt. The
# probe may link Qt Gui for the drawing backend ("gdi draw"), but never Qt
# Widgets.
set -euo pipefail
bin="$1"
build="$bin/.."
status=0
for exe in "$build"/tests/corvant_tests_*; do
  case "$exe" in *_ui|*_qt) continue ;; esac
  [ -x "$exe" ] || continue
  if ldd "$exe" | grep -q 'libQt'; then
    echo "$(basename "$exe") links Qt"
    status=1
  fi
done
if ldd "$bin/corvant-probe" | grep -q 'libQt6Widgets'; then
  echo "corvant-probe links Qt Widgets"
  status=1
fi
exit $status
