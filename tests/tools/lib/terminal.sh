# Shared by the checks that run the terminal against the local dealing
# server (sourced with the tools' build folder as its argument, not a check
# of its own). On top of dealer.sh: $tools, $terminal, $uiprobe, $root (the
# source tree), $demo (the demo dealer's data), $dir (the scratch folder)
# and a private X runtime folder. start_demo_dealer [DATA] starts the dealer
# on the demo data (or DATA) and points $CORVANT_HOME's Velmora.ini at it;
# point_at_dealer does the latter alone; use_home NAME makes a fresh program
# folder $dir/NAME pointed at the running dealer; started PID says whether
# the terminal's start-up has ended (or the terminal has); same_screen A B
# compares two screen files; chart_screen
# writes ini.xml with one screen, demo_Chart.scr, holding a live daily
# EUR/USD chart (REFID 3) whose Graph element holds what comes on standard
# input.
source "$(dirname "${BASH_SOURCE[0]}")/dealer.sh" "$1"
tools="$1"
terminal="$1/../app/corvant"
uiprobe="$1/corvant-uiprobe"
root="$CORVANT_TEST_DATA_DIR/../.."
demo="$root/tools/corvant-dealer/demo/demo.dealer"
dir="$work"
export XDG_RUNTIME_DIR="$dir/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"

point_at_dealer() {
  printf '[system]\nip main=127.0.0.1\nip res=127.0.0.1\nport main=%s\nport res=%s\n' "$port" "$port" \
    >"$CORVANT_HOME/Velmora.ini"
}
start_demo_dealer() {
  start_dealer "${1:-$demo}"
  point_at_dealer
}
use_home() {
  export CORVANT_HOME="$dir/$1"
  mkdir -p "$CORVANT_HOME"
  point_at_dealer
}
# Whether two screen files hold the same screen: byte for byte but for the
# price range a live chart fitted to its bars (the market moved between the
# runs); on a difference the lines that differ go to standard error.
same_screen() {
  local a b
  a=$(LC_ALL=C sed -e 's|<lowerLim>[^<]*<|<lowerLim><|; s|<upperLim>[^<]*<|<upperLim><|' "$1" | LC_ALL=C tr '<' '\n') || return 1
  b=$(LC_ALL=C sed -e 's|<lowerLim>[^<]*<|<lowerLim><|; s|<upperLim>[^<]*<|<upperLim><|' "$2" | LC_ALL=C tr '<' '\n') || return 1
  [ "$a" = "$b" ] && return 0
  diff <(echo "$a") <(echo "$b") | head -20 | cat -v >&2
  return 1
}
started() { grep -q 'startup: done' "$CORVANT_HOME/Brimla.log" 2>/dev/null || ! kill -0 "$1" 2>/dev/null; }

chart_screen() {
  cat >"$CORVANT_HOME/ini.xml" <<'XML'
<?xml version="1.0" encoding="windows-1251"?>
<Velmora_Parameters v="1.0">
	<user login="demo">
		<screens>
			<path isRelative="1">demo_Chart.scr</path>
		</screens>
	</user>
</Velmora_Parameters>
XML
  {
    cat <<'XML'
<?xml version="1.0" encoding="windows-1251"?>
<Screen name="Chart" version="2">
	<Nodes>
		<Node row="-1" col="-1" LEVEL="0" CLASS="1">
			<rows>2</rows>
			<cols>1</cols>
			<Nodes>
				<Node row="0" col="0" LEVEL="1" CLASS="2">
					<View type="2" name="Chart">
						<REFID>3</REFID>
						<Graph version="2">
XML
    cat
    cat <<'XML'
						</Graph>
						<ChartParams>
							<Instrument>1</Instrument>
							<Period>1440</Period>
							<BarsCount>560</BarsCount>
							<IsHistorical>0</IsHistorical>
							<From Y="2026" M="1" D="1" H="0" N="0" S="0"/>
							<To Y="2026" M="1" D="1" H="23" N="59" S="59"/>
							<IsUpTillNow>0</IsUpTillNow>
						</ChartParams>
					</View>
					<cx>1000</cx>
					<cy>600</cy>
				</Node>
				<Node row="1" col="0" LEVEL="1" CLASS="3">
					<cx>1000</cx>
					<cy>37</cy>
				</Node>
			</Nodes>
			<cx>1008</cx>
			<cy>648</cy>
		</Node>
	</Nodes>
</Screen>
XML
  } >"$CORVANT_HOME/demo_Chart.scr"
}
