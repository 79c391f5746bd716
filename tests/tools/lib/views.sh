# Shared by the trading views' uiprobe checks (sourced with the tools' build
# folder as its argument, not a check of its own). Sets $uiprobe, $data (the
# views' test data), a program folder $CORVANT_HOME holding the instrument
# list (removed at exit), and expect WHAT OUTPUT LINE, which fails unless the
# output (CRs dropped) has that exact line.
uiprobe="$1/corvant-uiprobe"
data="$CORVANT_TEST_DATA_DIR/trading/views"
export CORVANT_HOME="$(mktemp -d)"
trap 'rm -rf "$CORVANT_HOME"' EXIT
cp "$data/ii.xml" "$CORVANT_HOME/"
expect() {  # expect WHAT OUTPUT LINE
  grep -qxF -- "$3" <<<"${2//$'\r'/}" || { echo "$1: no line '$3' in:"; echo "$2"; exit 1; }
}
