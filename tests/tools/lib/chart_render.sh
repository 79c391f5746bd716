# Shared by the chart render checks (sourced with the tools' build folder as
# its argument, not a check of its own). Sets $probe and a scratch folder
# $work (also the program folder, removed at exit), writes $work/bars.csv,
# 300 hourly bars of a smooth wave from 1.3 (time,open,high,low,close), and
# defines render ARGS..., which draws those bars at 640x400 (its errors
# printed when it fails), and fail.
probe="$1/corvant-probe"
export CORVANT_HOME=$(mktemp -d)
work="$CORVANT_HOME"
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

awk 'BEGIN {
  print "time,open,high,low,close"
  p = 1.3
  for (i = 0; i < 300; i++) {
    c = p + 0.0015 * sin(i / 7) + 0.0004 * cos(i * 1.3)
    hi = (p > c ? p : c) + 0.0006; lo = (p < c ? p : c) - 0.0005
    printf "%d,%.4f,%.4f,%.4f,%.4f\n", 1230768000 + 3600 * i, p, hi, lo, c
    p = c
  }
}' > "$work/bars.csv"
render() { "$probe" chart render --bars "$work/bars.csv" --width 640 --height 400 "$@" 2> "$work/err" || { cat "$work/err"; return 1; }; }
