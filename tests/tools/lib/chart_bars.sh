# Shared by the checks (sourced, not a check of its own). write_chart_bars
# FILE writes 300 hourly bars of a smooth wave from 1.3 (time,open,high,low,
# close), the bars the chart renders draw.
write_chart_bars() {
  awk 'BEGIN {
    print "time,open,high,low,close"
    p = 1.3
    for (i = 0; i < 300; i++) {
      c = p + 0.0015 * sin(i / 7) + 0.0004 * cos(i * 1.3)
      hi = (p > c ? p : c) + 0.0006; lo = (p < c ? p : c) - 0.0005
      printf "%d,%.4f,%.4f,%.4f,%.4f\n", 1230768000 + 3600 * i, p, hi, lo, c
      p = c
    }
  }' > "$1"
}
