#!/usr/bin/env bash
# corvant-uiprobe view --type 2: a history chart downloading its archive
# from the dealer's charts folder shows, on its loading display and in this
# order, the address being fetched (when it answers and when its reading
# ends), the bytes received, the import and the load from the local base.
set -euo pipefail
source "$(dirname "$0")/lib/dealer_uiprobe.sh" "$1"
start_archive_dealer

url="${web}charts/2008_1-EURUSD-1M.txt.zip"
out=$(kept "$uiprobe" view --type 2 --instrument 1 --period 1 --historical --from 2008-01-05 --to 2008-01-20 \
  --port "$port" --login 7 --password pw --charts "${web}charts/" --painter-texts --dump)
texts=$(grep '^loading ' <<<"$out" | uniq)
kb=$(( $(stat -c %s "$archive") / 1024 ))
# The address before any byte came (shown again when the reading ends),
# then the kilobytes under it (this archive is under 1 kB: the same text),
# then the import.
grep -qxF "loading Загрузка...0 kB\\n$url" <<<"$texts" || fail "no address before the bytes: $texts"
grep -qxF "loading Загрузка...$kb kB\\n$url" <<<"$texts" || fail "no byte count after the address: $texts"
address_at=$(grep -nF "0 kB\\n$url" <<<"$texts" | head -1 | cut -d: -f1)
bytes_at=$(grep -nF "$kb kB\\n$url" <<<"$texts" | head -1 | cut -d: -f1)
import_at=$(grep -nF "$kb kB\\nИмпортирование данных в локальную базу 1" <<<"$texts" | head -1 | cut -d: -f1)
[ -n "$import_at" ] && [ "$address_at" -le "$bytes_at" ] && [ "$bytes_at" -lt "$import_at" ] ||
  fail "texts out of order: $texts"
grep -q '^painter graph$' <<<"$out" || fail "the chart did not get its bars: $out"
echo ok
