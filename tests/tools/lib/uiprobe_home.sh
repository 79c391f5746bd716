# Shared by the uiprobe checks of the script dialogs (sourced with the tools'
# build folder as its argument, not a check of its own). Sets $probe and
# $uiprobe, a scratch folder $tmp (removed at exit) holding the program
# folder $CORVANT_HOME with its script folder $S, and has OUTPUT LINE, which
# fails unless the output has that exact line.
probe="$1/corvant-probe"
uiprobe="$1/corvant-uiprobe"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export CORVANT_HOME="$tmp/home"
S="$CORVANT_HOME/SCRIPTS"
mkdir -p "$S"
has() {  # output, line
  grep -qxF -- "$2" <<<"$1" || { echo "missing '$2' in:"; echo "$1"; exit 1; }
}
