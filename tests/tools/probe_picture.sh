#!/usr/bin/env bash
# corvant-probe picture convert: a BMP of 200 colours and a pair differing in
# bit 0 written as BMP (the same bytes), JPEG and GIF; a missing folder and
# a file-size limit fail with exit 1 and leave nothing.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
probe="$1/corvant-probe"
in="$CORVANT_TEST_DATA_DIR/chart/picture/colours.bmp"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

for f in bmp jpg gif; do
  out=$("$probe" picture convert "$in" "$work/out.$f") || fail "convert to $f: exit $?"
  [ "$out" = "$work/out.$f: 6x202" ] || fail "convert to $f printed: $out"
done
cmp -s "$in" "$work/out.bmp" || fail "the BMP written again differs"
[ "$(head -c 2 "$work/out.jpg" | od -An -tx1 | tr -d ' ')" = "ffd8" ] || fail "not a JPEG"
[ "$(head -c 6 "$work/out.gif")" = "GIF87a" ] || [ "$(head -c 6 "$work/out.gif")" = "GIF89a" ] || fail "not a GIF"

mkdir "$work/limited"
for f in bmp jpg gif; do
  if err=$("$probe" picture convert "$in" "$work/missing/out.$f" 2>&1); then fail "$f into a missing folder succeeded"; fi
  case "$err" in *"No such file"*) ;; *) fail "$f into a missing folder: $err" ;; esac
  # 1 KiB is less than every one of these pictures.
  if err=$(ulimit -f 1; "$probe" picture convert "$in" "$work/limited/out.$f" 2>&1); then
    fail "$f under a file-size limit succeeded"
  fi
  case "$err" in *"File too large"*) ;; *) fail "$f under a file-size limit: $err" ;; esac
done
[ ! -e "$work/missing" ] || fail "the missing folder appeared"
[ -z "$(ls -A "$work/limited")" ] || fail "left behind: $(ls -A "$work/limited")"

if ! fails_cleanly "$probe" picture convert "$work/out.jpg" "$work/x.bmp"; then fail "a JPEG was read as a BMP"; fi
echo ok
