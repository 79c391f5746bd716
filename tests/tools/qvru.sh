#!/usr/bin/env bash
# The installer launcher from outside: packed with a script that runs until
# the check lets it end, it exits 0, leaves no intermediate file and records its code; a
# copy started meanwhile cannot make the file, says so and exits 1.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
tools="$1"
qvru="$tools/../app/qvru"
pack="$tools/qvru-pack"
probe="$tools/corvant-probe"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
source "$(dirname "$0")/lib/wait.sh"
export XDG_DOCUMENTS_DIR="$dir/docs" CORVANT_REGISTRY="$dir/registry" QVRU_MARK="$dir/ran" QVRU_GO="$dir/go"

# The installer runs until the check lets it end (QVRU_GO appears), so the
# second copy is sure to find the first one's file however slow the machine.
# (It also ends when the check's folder is gone: a failed check leaves no
# installer behind.)
printf '#!/bin/sh\nwhile [ ! -e "$QVRU_GO" ]; do [ -d "${QVRU_GO%%/*}" ] || exit 1; sleep 0.05; done\necho done > "$QVRU_MARK"\n' \
  >"$dir/setup.sh"
"$pack" "$qvru" "$dir/setup.sh" "$dir/qvru" --promo X7 || fail "pack"
fails_cleanly "$pack" "$qvru" "$dir/setup.sh" "$dir/bad" --promo 01234567890123456789 || fail "a 20-byte code was packed"

"$dir/qvru" >"$dir/first.out" 2>&1 &
first=$!
wait_until [ -e "$dir/docs/qvinstall.exe" ] || true
[ -e "$dir/docs/qvinstall.exe" ] || fail "no intermediate file"
[ "$(stat -c %a "$dir/docs/qvinstall.exe")" = 700 ] || fail "mode $(stat -c %a "$dir/docs/qvinstall.exe")"
set +e
"$dir/qvru" >"$dir/second.out" 2>&1
second=$?
set -e
[ "$second" = 1 ] || fail "the second copy exited $second"
grep -q "Can't create intermediate file" "$dir/second.out" || fail "second copy: $(cat "$dir/second.out")"
touch "$QVRU_GO"
wait "$first" || fail "the first copy failed: $(cat "$dir/first.out")"
[ "$(cat "$dir/ran")" = done ] || fail "the installer did not run"
[ ! -e "$dir/docs/qvinstall.exe" ] || fail "the intermediate file stayed"
[ "$("$probe" registry get FxHvC_Reg PromoCode)" = X7 ] || fail "promotion code"
# Not packed: nothing to install.
set +e
kept "$qvru" >/dev/null
unpacked=$?
set -e
[ "$unpacked" = 1 ] || fail "an unpacked launcher exited $unpacked"
echo ok
