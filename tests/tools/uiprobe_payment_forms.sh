#!/usr/bin/env bash
# corvant-uiprobe form: the bank payment forms over the program folder's
# qvparameters.xml, sized and centred; form 1 printed to a PDF carries the
# bank, the sum, the amount in words and the purpose around the account.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
uiprobe="$1/corvant-uiprobe"
export CORVANT_HOME=$(mktemp -d)
trap 'rm -rf "$CORVANT_HOME"' EXIT
cat > "$CORVANT_HOME/qvparameters.xml" <<'XML'
<?xml version="1.0" encoding="windows-1251"?>
<P ver="2"><PAYDETAILS><BANK><BANKNAME>Sberbank Moscow</BANKNAME><BIK>044525225</BIK>
<CORRSCHET>30101810400000000225</CORRSCHET><RASCHSCHET>40702810938000000001</RASCHSCHET>
<POLUCHATEL><INN>7707083893</INN><NAME>Corvant Ltd</NAME></POLUCHATEL>
<NAZNACHENIE><NACHALO>NACHALO</NACHALO><KONETS>KONETS</KONETS></NAZNACHENIE></BANK></PAYDETAILS></P>
XML
fail() { echo "FAIL: $*"; exit 1; }
pdf="$CORVANT_HOME/f.pdf"
out=$(kept "$uiprobe" form 1 --account 100001 --amount 2001.5 --pdf "$pdf")
grep -qx 'size=600x500 at=.*' <<<"$out" || fail "form 1 size: $out"
[ -s "$pdf" ] || fail "no PDF"
text=$(pdftotext "$pdf" - | tr '\n' ' ')
for want in "Sberbank Moscow" "2001-50" "Две тысячи один рубль 50 копеек" "NACHALO 100001 KONETS"; do
  grep -qF -- "$want" <<<"$text" || fail "PDF lacks '$want': $text"
done
[ -f "$CORVANT_HOME/order.prx" ] || fail "the templates were not put in the program folder"
# A fraction of a kopeck is rounded as typed, as the deposit sends it:
# 1.005 (held as 1.00499...) prints one rouble one kopeck.
rm -f "$pdf"
kept "$uiprobe" form 1 --account 100001 --amount 1.005 --pdf "$pdf" >/dev/null
text=$(pdftotext "$pdf" - | tr '\n' ' ')
for want in "1-01" "рубль 01 копейка"; do
  grep -qF -- "$want" <<<"$text" || fail "PDF of 1.005 lacks '$want': $text"
done
out=$(kept "$uiprobe" form 2 --account 100001 --amount 5)
# Centred on the screen.
read -r w h x y sw sh < <(sed -n 's/^size=\([0-9]*\)x\([0-9]*\) at=\(-*[0-9]*\),\(-*[0-9]*\) screen=\([0-9]*\)x\([0-9]*\)$/\1 \2 \3 \4 \5 \6/p' <<<"$out")
[ "$w $h" = "500 200" ] || fail "form 2 size: $out"
[ "$x $y" = "$(( (sw - 500) / 2 )) $(( (sh - 200) / 2 ))" ] || fail "form 2 not centred: $out"
rm -f "$pdf"
out=$(kept "$uiprobe" form 1 --account 100001 --amount -5 --pdf "$pdf")
grep -q 'Please enter a number\.' <<<"$out" || fail "negative amount: $out"
[ ! -e "$pdf" ] || fail "a negative amount printed"
# A print that cannot start (a PDF in a folder that is not there) says so
# and writes nothing.
out=$(kept "$uiprobe" form 1 --account 100001 --amount 5 --pdf "$CORVANT_HOME/missing/f.pdf")
grep -q 'Could not start print job\.' <<<"$out" || fail "no failure box: $out"
[ ! -e "$CORVANT_HOME/missing" ] || fail "the failed print wrote something"
# While a form prints the main window is disabled, and the status window
# shows its caption, "Printing", its progress bar over the pages and OK; the
# main window is enabled again afterwards, also when the print cannot start.
rm -f "$pdf"
out=$(kept "$uiprobe" form 1 --account 100001 --amount 5 --pdf "$pdf" --print-status --dump)
[ -s "$pdf" ] || fail "no PDF under the status window: $out"
grep -qx 'printing: main window enabled=0' <<<"$out" || fail "main window while printing: $out"
grep -qx 'printed: main window enabled=1' <<<"$out" || fail "main window after printing: $out"
for want in $'^239\tdialog\tStampa di Форма 1 in corso \.\.\t' $'^-1\tlabel\tPrinting\t.*\t1\t1\t0$' \
    $'^1086\tQProgressBar\t' $'^2\tbutton\tOK\t.*\t1\t1\t0$'; do
  grep -qE "$want" <<<"$out" || fail "status window lacks $want: $out"
done
out=$(kept "$uiprobe" form 1 --account 100001 --amount 5 --pdf "$CORVANT_HOME/missing/f.pdf" --print-status)
grep -qx 'printed: main window enabled=1' <<<"$out" || fail "main window after a failed start: $out"
grep -q 'Could not start print job\.' <<<"$out" || fail "no failure box: $out"
echo "uiprobe payment forms: ok"
