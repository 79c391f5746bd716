#!/usr/bin/env bash
# The suite's shell checks keep a failing command's error output: kept
# shows what a failing harness wrote on standard error, and a sanitizer's
# report even from a run that ended well, and stays quiet for a run that
# succeeded; fails_cleanly takes a refusal, never a crash, a report or a
# success; and no check throws a harness's error output away.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
probe="$1/corvant-probe"
uiprobe="$1/corvant-uiprobe"
fail() { echo "FAIL: $*"; exit 1; }

# A failing run: its status, the command and what it said.
set +e
shown=$({ kept "$uiprobe" no-such-noun >/dev/null; } 2>&1)
status=$?
set -e
[ "$status" = 2 ] || fail "kept gave status $status, not the command's 2"
grep -qF "standard error of (status 2): $uiprobe no-such-noun" <<<"$shown" || fail "the command is not named: $shown"
grep -qF "unknown noun 'no-such-noun'" <<<"$shown" || fail "its error output is not shown: $shown"

# A run that succeeded says nothing more; one that reported does.
[ -z "$({ kept "$probe" text --upper abc >/dev/null; } 2>&1)" ] || fail "a good run was not quiet"
report='==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x1'
shown=$({ kept sh -c "echo '$report' >&2"; } 2>&1)
grep -qF "$report" <<<"$shown" || fail "a sanitizer's report was not shown: $shown"

# What counts as the failure a check expects.
fails_cleanly "$probe" no-such-command || fail "a refusal was not taken"
for run in true "kill -SEGV \$\$" "echo '$report' >&2; exit 1"; do
  if fails_cleanly sh -c "$run" 2>/dev/null; then fail "taken as a refusal: $run"; fi
done

# No check sends a harness's error output to /dev/null (ldd's, asked
# which sanitizer a program was built with, is not the program's).
thrown=$(grep -nE '"\$(probe|uiprobe|terminal|dealer|qvru|pack)"[^#]*(2> ?/dev/null|&> ?/dev/null|>/dev/null 2>&1|> /dev/null 2>&1)' \
  "$(dirname "$0")"/*.sh "$(dirname "$0")"/lib/*.sh | grep -v 'ldd "' || true)
[ -z "$thrown" ] || fail "error output thrown away (run it through kept or fails_cleanly): $thrown"
echo ok
