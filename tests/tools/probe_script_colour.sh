#!/usr/bin/env bash
# corvant-probe script colour: the editor's colouring of a script file as a
# user sees it: keywords, numbers, user functions, comments and strings over
# lines, the text's last word uncoloured.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
probe="$1/corvant-probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
colour() { "$probe" script colour "$@" | tr '\n' ';'; }

printf 'BEGIN x' > "$work/a.txt"
[ "$(colour "$work/a.txt")" = "0 0 5 3;highlight -1;" ] || fail "BEGIN x: $(colour "$work/a.txt")"
printf 'BEGIN' > "$work/b.txt"
[ "$(colour "$work/b.txt")" = "highlight -1;" ] || fail "BEGIN alone"

printf '{ a "b" }\r\nmyf(123) _x1 "{s}" слово\nend' > "$work/c.txt"
out=$(colour "$work/c.txt" --functions MYF --highlight 1)
[ "$out" = "0 0 9 1;1 0 3 4;1 4 3 12;1 13 5 2;highlight 1;" ] || fail "mixed: $out"
# Without the function list the name is plain.
out=$(colour "$work/c.txt")
[ "$out" = "0 0 9 1;1 4 3 12;1 13 5 2;highlight -1;" ] || fail "no functions: $out"

if ! fails_cleanly "$probe" script colour "$work/missing.txt"; then fail "missing file"; fi
exit 0
