/*
 * Wraps a text into printable lines for a one-column table. The constructor decodes the UTF-8
 * once, so widths count code points, and NextLine moves one cursor through the result; printing
 * ends when that cursor reaches the end. Reading a cell consumes a line, so each row's text can be
 * fetched only once.
 */
#include "trading/core/text_print_source.h"

#include "platform/text/text.h"

namespace trading {

namespace {

std::u32string Decode(const std::string& utf8) {
  std::u32string out;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = platform::text::DecodeUtf8(utf8, pos);
    if (cp != U'\r') out += cp;
  }
  return out;
}

std::string Encode(std::u32string_view text) {
  std::string out;
  for (char32_t cp : text) platform::text::AppendUtf8(out, cp);
  return out;
}

}  // namespace

TextPrintSource::TextPrintSource(const std::string& text, int width, std::string title)
    : m_text(Decode(text)), m_width(width < 1 ? 1 : width), m_title(std::move(title)) {}

std::string TextPrintSource::NextLine() {
  if (m_position >= m_text.size()) return {};
  std::size_t end = m_text.find(U'\n', m_position);
  if (end == std::u32string::npos) end = m_text.size();
  // Only a piece that starts a source line is counted: with width 5, "ab cd ef" prints as "ab cd"
  // and "ef" but counts as one line.
  if (!m_broken) ++m_lineCount;
  const std::size_t limit = m_position + static_cast<std::size_t>(m_width);
  std::size_t cut = end;
  bool dropCut = end < m_text.size();  // the LF itself is dropped
  if (end - m_position > static_cast<std::size_t>(m_width)) {
    m_broken = true;
    // Without a blank to break at, the cut stays here and drops nothing.
    cut = limit;
    dropCut = false;
    // The last blank (or line end) within the width, after the line's start.
    for (std::size_t i = limit; i > m_position; --i)
      if (m_text[i] == U' ' || m_text[i] == U'\n') {
        cut = i;
        dropCut = true;
        break;
      }
  } else {
    m_broken = false;
  }
  const std::string line = Encode(std::u32string_view(m_text).substr(m_position, cut - m_position));
  m_position = dropCut ? cut + 1 : cut;
  return line;
}

std::string TextPrintSource::GetSampleText() {
  return Encode(std::u32string_view(m_text).substr(0, static_cast<std::size_t>(m_width)));
}

}  // namespace trading
