#!/usr/bin/env bash
# Tab moves through every dialog of the terminal as its controls stand: top
# to bottom, left to right along a row, a group box or a sheet's page read
# whole. Each dialog is opened as corvant-uiprobe opens it (the ones a
# dialog opens by the steps that open them, the sheets' pages all walked)
# and its focus chain walked against its controls' places (step
# tab-order), which also finds a window opened with the keys on a read-only
# field while it has one to type in, and a multi-line box Tab does not
# leave. Every dialog class of the sources must be among those walked or
# named below with the reason it is not.
set -euo pipefail
source "$(dirname "$0")/lib/dealer_uiprobe.sh" "$1"
root="$CORVANT_TEST_DATA_DIR/../.."
views="$CORVANT_TEST_DATA_DIR/trading/views"
S="$CORVANT_HOME/SCRIPTS"
mkdir -p "$S"
cp "$views/ii.xml" "$CORVANT_HOME/"
walked="$work/walked"
: > "$walked"

# walk NOUN ARGS... : the dialog as the arguments open it, each tab-order
# step among them walking the window on top; every walk must be in order.
walk() {
  local out
  out=$("$uiprobe" "$@" 2>&1) || true
  grep -q '^tab order: ' <<<"$out" || fail "nothing walked: $*: $out"
  if grep -q '^tab order: wrong' <<<"$out"; then fail "$*: $(grep '^tab order\|^  ' <<<"$out")"; fi
  sed -n 's/^tab order: ok \([^ ]*\) .*/\1/p' <<<"$out" >> "$walked"
}

# --- offline
for d in login connection cant-connect connecting about saving-screen exit system-message select-view \
  screen-name prompt sounds grid-props filter calendar chart-data quote-export select-instrument access-rights \
  reg-personal reg-bank reg-postal reg-agreement reg-questionnaire reg-type reg-demo indicators funcprops \
  createlib open-script select-strategy; do
  walk dialog $d --do tab-order
done
walk dialog login --do "press 1019" --do "check 1216" --do tab-order
walk dialog paredit --name LEN --text 10 --do "check 420" --do tab-order
walk dialog import --library "$work/none.lib" --do tab-order
walk dialog indlist --names A,B --do tab-order
walk dialog input-edit --name N --text T --do tab-order
walk dialog select-strategy --do "press 417" --do tab-order --do "set 407 S" --do "press next" --do tab-order \
  --do "press 1028" --do tab-order

# The chart's sheets over a saved graph and its bars.
bars="$CORVANT_TEST_DATA_DIR/chart/graph/hourly.csv"
line='<HorizontalLine class="4" pane="1"><instrument>1</instrument><Pen><Style>0</Style><Width>1</Width><Color>255</Color></Pen><val>1.00009</val></HorizontalLine>'
label='<TextLabel class="7" pane="1"><instrument>1</instrument><text>T</text><time>1231120800</time><price>1.001</price><font><font>Arial</font><angle>0</angle><size>12</size><alignment>0</alignment><color>255</color></font></TextLabel>'
printf '<?xml version="1.0" encoding="windows-1251"?>\r\n<Graph version="2"><Objects><PriceChart class="1" pane="1"/>%s%s</Objects></Graph>' \
  "$line" "$label" > "$work/g.xml"
for d in objects color-scheme chart-type; do walk dialog $d --graph "$work/g.xml" --feed "$bars" --do tab-order; done
for o in "--object 2" "--object 3" "--ruler price:1" "--ruler time:1"; do
  walk props --graph "$work/g.xml" --feed "$bars" $o --do tab-order
done
printf 'time,open,high,low,close,volume\n2009-01-15 09:30,1.2345,1.235,1.234,1.2348,12\n' > "$work/ticks.csv"
walk dialog ticks --feed "$work/ticks.csv" --instrument 1 --period 5 --first 0 --last 0 --do tab-order \
  --do "press 1052" --do tab-order

# Scripts: an indicator, a signal and a strategy of it, on bars of an hour.
for i in $(seq 0 59); do
  d=$((5 + (10 + i) / 24)); h=$(((10 + i) % 24))
  c=$(awk -v i="$i" 'BEGIN { printf "%.4f", 1.30 + 0.002 * ((i * 7) % 11) }')
  printf '2009-01-%02d %02d:00,%s,%s,%s,%s,100\n' "$d" "$h" "$c" "$c" "$c" "$c"
done > "$work/bars.csv"
printf '%s' 'Inputs: Len(3); Plot1(Close + Len, "Plot1");' > "$work/ind.txt"
"$probe" script compile --kind indicator --name IND "$work/ind.txt" "$S/IND.itl" > /dev/null
printf '%s' 'Inputs: Len(10); If Close > Close[Len] Then Buy This Bar on Close; If Close < Close[Len] Then Sell This Bar on Close;' > "$work/s1.txt"
"$probe" script compile --kind signal --name S1 "$work/s1.txt" "$S/S1.stl" > /dev/null
printf 'QVCS\x40\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00S1\x00\x00\x00\x00\x00\x00\x00\x00' \
  > "$S/OPT.qvs"
walk indsheet IND --chart --bars "$work/bars.csv" --new --do tab-order --do "tab 1" --do "check 1226" --do tab-order
walk strategy-sheet OPT --bars "$work/bars.csv" --new --do tab-order --do "select tabs S1" --do "select 1137 LEN" \
  --do "press 1052" --do tab-order
walk optreport OPT --bars "$work/bars.csv" --input S1.LEN=5..20:5 --do tab-order --do "press ok" --do tab-order
walk perfreport --signal "$work/s1.txt" "$work/bars.csv" --do tab-order
walk debugger IND --bars "$work/bars.csv" --do tab-order
walk debug-output --text a --do tab-order
walk editor --open signal S1 --do "command 32885" --do tab-order

# The action views' dialogs and the price alerts.
walk view --type 5 --feed "$views/gtc.xml" --do "dblclick-cell 1,1" --do tab-order
walk view --type 4 --feed "$views/trades.xml" --do "dblclick-cell 1,13" --do tab-order
walk view --type 8 --feed "$views/positions.xml" --do "dblclick-cell 1,7" --do tab-order
walk alerts --add '1 above 1.2000' --feed "$views/alert_rates_1.xml" --do tab-order

# --- logged on to the local dealing server
cat > "$work/data.dealer" <<'DATA'
account 1001 s3cr3t number=123456 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=1000
balance 1001 100000
chat-user 1001 id=77 nick=bob autologin=1
chat-room 5 Traders owner=bob
DATA
start_dealer "$work/data.dealer"
s=(--port "$port" --login 1001 --password s3cr3t)
walk order-dialog "${s[@]}" --instrument 1 --do tab-order
walk order-dialog "${s[@]}" --instrument 1 --pending --do tab-order
walk deposit "${s[@]}" --do tab-order
walk withdraw "${s[@]}" --do tab-order --do "set 1000 5" --do "press 1" --do tab-order
walk change-password "${s[@]}" --do tab-order
for d in chat-settings chat-delroom chat-goto smiley-picker; do walk dialog $d "${s[@]}" --do tab-order; done

# --- every dialog class of the sources
declare -A why=(
  [Npp_SelfDestroyDlg]="a base: the order, price alert, payment and system message windows"
  [PaymentDlg]="a base: the deposit and withdrawal dialogs"
  [RegDialog]="a base: the registration pages"
  [CRegFormDlgBase]="a base: the registration pages with forms"
  [ScriptMoveDialog]="a base: the script export and import dialogs"
  [CParsingProgressDlg]="the compile's progress window: it runs and closes by itself, its one button Cancel"
  [Dlg_PrintStatus]="the print's status window: it runs under the print loop, its one button OK"
  [ViewRequestWait]="the wait of a change or cancel for its answer: it closes by itself, its one button Закрыть"
  [WaitWindow]="the program's wait for a worker (a connection, a download): it closes by itself, no control but Esc"
)
classes=$(cd "$root" && grep -rhoE "class [A-Za-z_0-9]+( final)? : public [A-Za-z_:0-9]+" --include=*.h --include=*.cpp \
  account chart chat export shell strategy trading platform/qt | sed -E 's/class ([^ ]+)( final)? : public (.*)/\1 \3/')
dialogs=$(awk '{ base[$1] = $2 } END {
  for (c in base) { b = c; for (i = 0; i < 10 && (b in base); i++) b = base[b]; if (b == "QDialog") print c }
}' <<<"$classes" | sort)
[ "$(wc -l <<<"$dialogs")" -gt 40 ] || fail "the dialog classes were not found: $dialogs"
missing=""
for c in $dialogs; do
  [ -n "${why[$c]:-}" ] && continue
  grep -qE "(^|::)$c\$" "$walked" || missing="$missing $c"
done
[ -z "$missing" ] || fail "dialogs not walked:$missing"
echo ok
