#!/usr/bin/env bash
# The house rules of the source tree, checked from outside:
#  - an include goes only down the layers (the table of allowed edges below);
#  - no Qt include in a core folder (the core builds and runs without Qt);
#  - no lparam or wparam turned into a pointer outside the view-message
#    envelope (data/tasks/view_messages.h); the platform's own tests of the
#    message mechanism are its one exception;
#  - no window message numbered (`WM_USER + n`) outside its one home,
#    platform/ui/program_messages.h (the platform's own tests of the message
#    mechanism excepted); comments and texts may name the numbers;
#  - no comment that names planning numbers ("later parts", "Part N.N",
#    "piece-0N", "issue N");
#  - no address under a placeholder domain (".example", "example.com")
#    outside foundation/dealing_centre_site.h, the one home of the dealing
#    centre's addresses.
# Usage: code_layout.sh [ignored]; CODE_LAYOUT_ROOT=DIR checks another tree.
# Prints each violation as FILE:LINE: why, and exits 1 when there is one.
set -uo pipefail
root="${CODE_LAYOUT_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}"
cd "$root" || exit 2

sources=(platform foundation protocol resources data script chart strategy trading shell chat account export installer app)
present=()
for d in "${sources[@]}"; do [ -d "$d" ] && present+=("$d"); done

# Which layer a path belongs to; the first matching prefix wins.
modules='
platform/qt/ platform_gui
platform/grid/ platform_gui
platform/gdi/qt/ platform_gui
platform/ platform
resources/ resources
foundation/ui/ foundation_ui
foundation/ foundation
protocol/ protocol
chart/bars/ chart_bars
chart/series/ chart_bars
chart/picture/ chart_picture
chart/ui/ chart_ui
chart/ chart
data/ data
script/ script
strategy/ui/ strategy_ui
strategy/ strategy
trading/core/ trading_core
trading/ui/ trading_ui
shell/core/ shell_core
shell/ui/ shell_ui
chat/core/ chat_core
chat/ feature_ui
account/core/ account_core
account/ feature_ui
export/core/ export_core
export/ feature_ui
installer/ installer
app/ app
tools/ harness
tests/ harness
bench/ harness
'

# What each layer may include besides itself. The core layers are the first
# sixteen; the GUI layers may use the whole core.
allowed='
platform:
resources:
foundation: platform resources
protocol: platform resources foundation
chart_bars: platform resources foundation
chart_picture: platform resources foundation
script: platform resources foundation
data: platform resources foundation protocol chart_bars
chart: platform resources foundation protocol chart_bars chart_picture data script
strategy: platform resources foundation protocol chart_bars chart_picture data script chart
trading_core: platform resources foundation protocol chart_bars data
shell_core: platform resources foundation protocol chart_bars data
export_core: platform resources foundation protocol chart_bars data shell_core
chat_core: platform resources foundation protocol chart_bars data
account_core: platform resources foundation protocol chart_bars data shell_core
installer: platform
platform_gui: platform resources
foundation_ui: platform resources foundation platform_gui
shell_ui: CORE platform_gui foundation_ui
trading_ui: CORE platform_gui foundation_ui shell_ui
chart_ui: CORE platform_gui foundation_ui shell_ui trading_ui
strategy_ui: CORE platform_gui foundation_ui shell_ui trading_ui chart_ui
feature_ui: CORE platform_gui foundation_ui shell_ui trading_ui chart_ui strategy_ui
app: CORE platform_gui foundation_ui shell_ui trading_ui chart_ui strategy_ui feature_ui
'
core="platform resources foundation protocol chart_bars chart_picture script data chart strategy trading_core shell_core export_core chat_core account_core installer"

status=0
report() {
  [ -n "$1" ] || return 0
  printf '%s\n' "$1"
  status=1
}

# 1 and 2: includes.
if [ ${#present[@]} -gt 0 ]; then
  report "$(grep -rn --include='*.h' --include='*.cpp' -E '^\s*#\s*include\s*[<"]' "${present[@]}" |
    awk -v modules="$modules" -v allowed="$allowed" -v core="$core" '
      BEGIN {
        n = split(modules, lines, "\n")
        for (i = 1; i <= n; i++) if (split(lines[i], f, " ") == 2) { prefix[++np] = f[1]; module[np] = f[2] }
        split(core, c, " "); for (i in c) isCore[c[i]] = 1
        n = split(allowed, lines, "\n")
        for (i = 1; i <= n; i++) {
          if (lines[i] !~ /:/) continue
          name = lines[i]; sub(/:.*/, "", name)
          rest = lines[i]; sub(/^[^:]*:/, "", rest)
          k = split(rest, deps, " ")
          for (j = 1; j <= k; j++) {
            if (deps[j] == "CORE") { for (m in isCore) ok[name, m] = 1 }
            else ok[name, deps[j]] = 1
          }
          ok[name, name] = 1
        }
      }
      function moduleOf(path,   i) {
        for (i = 1; i <= np; i++) if (index(path, prefix[i]) == 1) return module[i]
        return ""
      }
      {
        file = $0; sub(/:.*/, "", file)
        rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
        text = substr(rest, length(line) + 2)
        from = moduleOf(file)
        if (match(text, /<Q[A-Za-z]*[>\/]|<Qt[A-Za-z]*\//) && (from in isCore)) {
          print file ":" line ": Qt included in a core folder (" from ")"
          next
        }
        if (match(text, /"[^"]+"/) == 0) next
        target = substr(text, RSTART + 1, RLENGTH - 2)
        to = moduleOf(target)
        if (to == "" || from == "") next
        if (!((from, to) in ok))
          print file ":" line ": " from " may not include " target " (" to ")"
      }')"
fi

# 3: lparam/wparam casts outside the envelope.
report "$(grep -rn --include='*.h' --include='*.cpp' -E \
  'reinterpret_cast<[^>]*(LPARAM|WPARAM)>|reinterpret_cast<[^;]*>\((l|w|lp|wp|lparam|wparam|lParam|wParam)\)' \
  "${present[@]}" tools tests bench 2>/dev/null |
  grep -v -E '^data/tasks/view_messages\.h:|^tests/platform/' |
  sed -E 's/^([^:]+:[0-9]+):.*/\1: a window-message parameter cast outside data\/tasks\/view_messages.h/')"

# 4: window-message numbers chosen outside their home (the code of a line,
# without its texts and its comment).
report "$(grep -rn --include='*.h' --include='*.cpp' 'WM_USER' "${present[@]}" tools tests bench 2>/dev/null |
  grep -v -E '^(platform/ui/program_messages\.h|platform/ui/window_messages\.h|tests/platform/)' |
  awk '{
    file = $0; sub(/:.*/, "", file)
    rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
    code = substr(rest, length(line) + 2)
    gsub(/"([^"\\]|\\.)*"/, "\"\"", code)
    sub(/\/\/.*/, "", code)
    if (code ~ /WM_USER[ \t]*\+[ \t]*[0-9]/)
      print file ":" line ": a window message numbered outside platform/ui/program_messages.h"
  }')"

# 5: comments that name planning numbers.
report "$(grep -rnI --include='*.h' --include='*.cpp' --include='*.sh' --include='*.cmake' --include='CMakeLists.txt' \
  -iE '(//|/\*|^\s*\*|^\s*#).*(later parts?\b|\bpart [0-9]+\.[0-9]+|\bpiece-?0[0-9]|\bissue #?[0-9]+)' \
  "${present[@]}" tools tests bench cmake CMakeLists.txt scripts 2>/dev/null |
  grep -v -E '^tests/tools/code_layout(_planted)?\.sh:' |
  sed -E 's/^([^:]+:[0-9]+):.*/\1: a comment names planning numbers/')"

# 6: the dealing centre's addresses outside their home.
if [ ${#present[@]} -gt 0 ]; then
  report "$(grep -rnI --include='*.h' --include='*.cpp' -E '[A-Za-z0-9-]\.example\b|\bexample\.(com|org|net)\b' \
    "${present[@]}" 2>/dev/null |
    grep -v -E '^foundation/dealing_centre_site\.h:' |
    sed -E 's/^([^:]+:[0-9]+):.*/\1: an address of the dealing centre outside foundation\/dealing_centre_site.h/')"
fi

exit $status
