#!/usr/bin/env bash
# corvant-probe xml: the tree of a known file, and files written by the XML
# writer read and written back byte for byte: a small golden table, and a
# table of a million records under a Russian locale.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
probe="$1/corvant-probe"
data="$CORVANT_TEST_DATA_DIR/foundation"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

expected='A x="1" y="two"
  B = "5"
  C'
out=$("$probe" xml dump "$data/xml_parse_example.xml")
[ "$out" = "$expected" ] || { echo "dump gave:"; echo "$out"; exit 1; }

if ! fails_cleanly "$probe" xml dump "$tmp/missing.xml"; then echo "a missing file gave a tree"; exit 1; fi

"$probe" xml roundtrip "$data/xml_table.xml" "$tmp/table.xml"
cmp "$data/xml_table.xml" "$tmp/table.xml"

if locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  export LC_ALL=ru_RU.UTF-8
else
  echo "note: no ru_RU.UTF-8 locale here; the large round trip runs in the C locale"
fi
"$probe" xml make-table 1000000 "$tmp/big.xml"
grep -q '<PRICE>1.100100</PRICE>' "$tmp/big.xml" || { echo "numbers not in the C format"; exit 1; }
"$probe" xml roundtrip "$tmp/big.xml" "$tmp/big-again.xml"
cmp "$tmp/big.xml" "$tmp/big-again.xml"
echo ok
