#!/usr/bin/env bash
# corvant-uiprobe view --type 11 and alerts logged on to corvant-dealer: the
# dealer's two headlines come newest on top over a stored row with id 0,
# news events that bring the same headlines again add nothing, a chosen
# story is asked for (image 2), arrives (image 3) and the view leaves its
# task, the row with id 0 shows its own text, the story font is 12 without
# "FontSize" and 6 for -5, the story printed to PDF has its headline and
# lines; a price alert hears the dealer's rates.
set -euo pipefail
source "$(dirname "$0")/lib/dealer_uiprobe.sh" "$1"
cat > "$work/data.dealer" <<'DATA'
account 1001 s3cr3t number=123456 kind=2 access=0
account 1002 s3cr3t number=123457 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=1000
row 21 Id=1 Hd="Рынки открылись ростом" St=1 Date="2026-12-14 08:00:00"
row 21 Id=2 Hd="Центробанк сохранил ставку" St=0 Date="2026-12-14 09:30:00"
row 22 params=2 Id=1 HdId=2 Body="Банк оставил ставку без изменений.<br>Рынок ждал этого решения."
push event every=200 type=5 ref=3
push rates every=200
DATA
# A headline the program stored earlier, without a story of its own.
mkdir -p "$CORVANT_HOME/CACHE"
cat > "$CORVANT_HOME/CACHE/NewsRU.xml" <<'XML'
<?xml version="1.0" encoding="windows-1251"?>
<NEWS>
	<ENTRY id="0">
		<header>Dealing hours over the holidays</header>
		<state>0</state>
		<time>2026/12/14 07:00:00</time>
	</ENTRY>
</NEWS>
XML
printf '<?xml version="1.0"?>\n<View type="11" name="News"><FontSize>-5</FontSize></View>\n' > "$work/view.xml"
start_dealer "$work/data.dealer"
session=(--port "$port" --login 1001 --password s3cr3t)
pdf="$work/story.pdf"

kept "$uiprobe" view --type 11 "${session[@]}" --headlines 3 --choose 0 --pdf "$pdf" --wait 1000 --dump > "$work/story.out" &
pids=($!)
kept "$uiprobe" view --type 11 "${session[@]}" --scr-view "$work/view.xml" --headlines 3 --choose 2 --dump > "$work/own.out" &
pids+=($!)
alerts=$(kept "$uiprobe" alerts --port "$port" --login 1002 --password s3cr3t --add "EUR|USD below 1.09" \
         --add "EUR|USD above 1.2" --do "wait 1000" --dump)
wait "${pids[@]}"

out=$(tr -d '\r' < "$work/story.out")
expect "asked" "$out" '^chosen 2 image 2 waiting 2$'
[ "$(grep -c $'\t' <<<"$out")" -eq 3 ] || fail "not three headlines: $out"
expect "newest on top" "$out" $'^ 14\\.12 09:30\tЦентробанк сохранил ставку\t2\t3$'
expect "state picture" "$out" $'^ 14\\.12 08:00\tРынки открылись ростом\t1\t1$'
expect "stored row" "$out" $'^ 14\\.12 07:00\tDealing hours over the holidays\t0\t-1$'
expect "arrived" "$out" '^story      Банк оставил ставку без изменений\.$'
expect "detached" "$out" '^waiting 0$'
expect "default font" "$out" '^font 12$'
# The news events asked the headlines again while the view was open.
[ "$(grep -c 'query 21 ' "$work/dealer.log")" -ge 3 ] || fail "the headlines were not asked again"
text=$(pdftotext -layout "$pdf" -)
grep -q "Центробанк сохранил ставку" <<<"$text" || fail "no headline in the PDF: $text"
grep -q "Банк оставил ставку без изменений\." <<<"$text" || fail "no first line in the PDF: $text"
grep -q "Рынок ждал этого решения\." <<<"$text" || fail "no second line in the PDF: $text"

out=$(tr -d '\r' < "$work/own.out")
expect "own text" "$out" '^chosen 0 image -1 waiting 0$'
expect "own text" "$out" '^story Dealing hours over the holidays$'
expect "font clamped" "$out" '^font 6$'

expect "alert logon" "$alerts" '^logon: ok$'
expect "alert" "$alerts" '^alert: Рынок Ниже \| EUR\|USD 1\.09$'
expect "alarm" "$alerts" '^sound: sound\\alarm\.wav$'
expect "released" "$alerts" '^subscription: release 1$'
expect "untriggered alert kept" "$alerts" $'^EUR\\|USD\t1\\.2\t'
[ "$(grep -c '^alert: ' <<<"$alerts")" -eq 1 ] || fail "not one alert: $alerts"
echo ok
