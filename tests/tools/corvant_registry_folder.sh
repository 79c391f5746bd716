#!/usr/bin/env bash
# A folder where the registry stand-in's file should be: the terminal shows
# its error box naming the file and the reason (on standard error, where a
# steered run's boxes go), reads the values as missing, and runs on to its
# ordinary end instead of aborting; the folder is left as it was.
set -euo pipefail
tools="$1"
terminal="$tools/../app/corvant"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_RUNTIME_DIR="$dir/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export CORVANT_HOME="$dir/home"
mkdir -p "$CORVANT_HOME"
export CORVANT_REGISTRY="$dir/registry"
mkdir "$CORVANT_REGISTRY"
touch "$CORVANT_REGISTRY/inside"
fail() { echo "$1"; exit 1; }

set +e
CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=500 "$terminal" -F >"$dir/out" 2>"$dir/err"
status=$?
set -e
! grep -q 'terminate called' "$dir/err" || fail "aborted: $(cat "$dir/err")"
[ "$status" = 0 ] || fail "exit $status: $(cat "$dir/err")"
grep -q "^\[registry\] Файл настроек \"$CORVANT_REGISTRY\" не читается.*: Is a directory$" "$dir/err" ||
  fail "no box naming the file and the reason: $(cat "$dir/err")"
grep -q 'startup: done' "$CORVANT_HOME/Brimla.log" || fail "the start-up did not end: $(tail -5 "$CORVANT_HOME/Brimla.log")"
[ -d "$CORVANT_REGISTRY" ] && [ -e "$CORVANT_REGISTRY/inside" ] || fail "the folder was touched"
echo ok
