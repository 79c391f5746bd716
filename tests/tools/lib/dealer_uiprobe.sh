# Shared by the uiprobe checks against corvant-dealer (sourced with the tools'
# build folder as its argument, not a check of its own): everything of
# dealer.sh, $uiprobe, a registry of the run's own, and expect / refuse WHAT
# OUTPUT LINE-REGEX, which fail unless the output has (has not) such a line.
source "$(dirname "${BASH_SOURCE[0]}")/dealer.sh" "$1"
uiprobe="$1/corvant-uiprobe"
export CORVANT_REGISTRY="$work/registry"
expect() {
  grep -qE -- "$3" <<<"$2" || fail "$1: no line '$3' in: $2"
}
refuse() {
  ! grep -qE -- "$3" <<<"$2" || fail "$1: a line '$3' in: $2"
}
