#!/usr/bin/env bash
# code_layout.sh catches each kind of violation: a tree of a few clean files
# passes, and each planted fault alone fails with its own line.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

clean() {
  rm -rf "${tree:?}"/*
  mkdir -p "$tree"/{platform/ui,data/tasks,trading/core,trading/ui,shell/ui,chat/core,tests/data}
  printf '#pragma once\n' > "$tree/platform/ui/window_messages.h"
  printf 'inline constexpr UINT kTable = WM_USER + 201;\n' > "$tree/platform/ui/program_messages.h"
  printf '#include "platform/ui/window_messages.h"\n' > "$tree/data/tasks/view_messages.h"
  printf '#include "data/tasks/view_messages.h"\n// Rows of the grids (WM_USER + 201).\nstd::puts("WM_USER + 201");\n' \
    > "$tree/trading/core/rows.cpp"
  printf '#include <QWidget>\n#include "trading/core/rows.h"\n#include "shell/ui/view.h"\n' > "$tree/trading/ui/view.cpp"
  printf 'auto* p = view_msg::PayloadOf<int>(lparam);\n' > "$tree/tests/data/test.cpp"
}

check() {  # name, expected text, file, line to add
  clean
  printf '%s\n' "$4" >> "$tree/$3"
  out=$(CODE_LAYOUT_ROOT="$tree" bash "$here/code_layout.sh" 2>&1) && fail "$1 passed: $out"
  grep -q "^$3:[0-9]*: $2" <<<"$out" || fail "$1: $out"
  [ "$(wc -l <<<"$out")" -eq 1 ] || fail "$1 reported more than itself: $out"
}

clean
out=$(CODE_LAYOUT_ROOT="$tree" bash "$here/code_layout.sh" 2>&1) || fail "a clean tree fails: $out"

check "upward include" "data may not include trading/ui/view.h" data/tasks/view_messages.h '#include "trading/ui/view.h"'
check "GUI include from the core" "trading_core may not include shell/ui/view.h" trading/core/rows.cpp '#include "shell/ui/view.h"'
check "GUI include from a feature's core" "chat_core may not include chat/ui/chat_view.h" chat/core/chat_text.cpp \
  '#include "chat/ui/chat_view.h"'
check "Qt in the core" "Qt included in a core folder" data/tasks/view_messages.h '#include <QString>'
check "lparam cast" "a window-message parameter cast" trading/ui/view.cpp \
  'const auto* t = reinterpret_cast<const Table*>(lparam);'
check "pointer sent as lparam" "a window-message parameter cast" tests/data/test.cpp \
  'SendMessage(h, 1, 0, reinterpret_cast<platform::ui::LPARAM>(&table));'
check "message number" "a window message numbered outside" trading/ui/view.cpp \
  'constexpr platform::ui::UINT kMine = platform::ui::WM_USER + 7;'
check "message number in a test" "a window message numbered outside" tests/data/test.cpp \
  'SendMessage(h, WM_USER+7, 0, 0);  // WM_USER + 7'
check "plan numbers" "a comment names planning numbers" trading/core/rows.cpp '// Finished for issue 12.'
check "later parts" "a comment names planning numbers" trading/ui/view.cpp '  x = 1;  // later parts fill this in'
check "an address of its own" "an address of the dealing centre outside" shell/ui/view.cpp \
  'const char* kFaq = "https://www.halvex.example/faq/";'
check "a site of its own" "an address of the dealing centre outside" trading/ui/view.cpp \
  'std::string site = "www.example.com";'
echo "code_layout: every planted kind caught"
