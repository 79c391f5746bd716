#!/usr/bin/env bash
# corvant-probe query against corvant-dealer: each query kind the dealer's
# data serves comes back as a typed table; a refused query (status not 0)
# gives no table and keeps the status.
set -euo pipefail
source "$(dirname "$0")/lib/dealer.sh" "$1"

cat > "$work/data.dealer" <<'DATA'
account 7 pw number=7 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.2345 ask=1.2348
row 122 ID=501 INSTRUMENT=1 SIDE=1 LOTS=2 OPENRATE=1.2301 OPENTIME="2009-03-02 10:15:00" ACCOUNT=7 REASON="R&D <\"x\">"
row 122 ID=502 INSTRUMENT=1 SIDE=0 LOTS=1 OPENRATE=1.2290 ACCOUNT=7
row 133 ACCOUNT=7 BEGBALANCE=1000 EQUITY=1012.5
row 21 Id=9 Hd="Рынок открылся" St=1 Date="2009-03-02 09:00:00"
query 119 status=5
DATA

start_dealer "$work/data.dealer"
session=(--port "$port" --login 7 --password pw)

out=$("$probe" query 122 "${session[@]}")
grep -qx 'table: TRADES, 2 rows' <<<"$out" || fail "trades: $out"
grep -q '501' <<<"$out" && grep -q 'R&D <"x">' <<<"$out" || fail "trades rows: $out"

out=$("$probe" query 133 2009-01-01 2009-12-31 "${session[@]}")
grep -qx 'table: ACCOUNT_STATE, 1 rows' <<<"$out" && grep -q '1012.5' <<<"$out" || fail "account: $out"

out=$("$probe" query 21 "${session[@]}")
grep -qx 'table: NEWS_HEADLINES, 1 rows' <<<"$out" && grep -q 'Рынок открылся' <<<"$out" || fail "news: $out"

out=$("$probe" query 119 "${session[@]}")
grep -qx 'status: 5' <<<"$out" && grep -qx 'table: none (last status 5)' <<<"$out" || fail "refused: $out"
echo ok
