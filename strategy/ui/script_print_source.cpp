/*
 * Cleans and wraps a script's text once, in the constructor, so that printing only walks finished
 * rows and asks for their cells.
 */
#include "strategy/ui/script_print_source.h"

#include <cstdio>
#include <sstream>

#include "trading/core/text_print_source.h"

ScriptPrintSource::ScriptPrintSource(const std::string& text, std::string header) : m_header(std::move(header)) {
  std::string clean;
  for (const char c : text) {
    if (c == '\r') continue;
    if (c == '\t')
      clean += "     ";
    else
      clean += c;
  }
  std::istringstream lines(clean);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    trading::TextPrintSource wrapped(line, 80);
    bool first = true;
    // The first pass adds a row even when the wrapper has none, so a blank line still takes up its
    // number.
    while (wrapped.HasRow() || first) {
      m_rows.push_back({first ? number : 0, wrapped.HasRow() ? wrapped.NextLine() : std::string()});
      first = false;
    }
  }
}

std::string ScriptPrintSource::GetCellText(int column) {
  if (m_row >= m_rows.size()) return {};
  const Row& row = m_rows[m_row];
  if (column == 1) return row.text;
  // Continuation rows hold 0 and leave the number cell empty.
  if (!row.number) return {};
  char number[16];
  std::snprintf(number, sizeof number, "%03d:", row.number);
  return number;
}
