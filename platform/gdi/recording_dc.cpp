/*
 * Keeps the recorded lines in one list that a context shares with its compatible contexts; the
 * base class gets the raw pointer through SetTrace. Text sizes come from the font description
 * alone, with Utf8Length supplying the character count.
 */
#include "platform/gdi/recording_dc.h"

#include <cstdlib>

namespace platform::gdi {

int Utf8Length(std::string_view text) {
  int n = 0;
  for (unsigned char ch : text)
    if ((ch & 0xC0) != 0x80) ++n;
  return n;
}

RecordingDc::RecordingDc(int width, int height)
    : RecordingDc(width, height, std::make_shared<std::vector<std::string>>()) {}

RecordingDc::RecordingDc(int width, int height, std::shared_ptr<std::vector<std::string>> lines)
    : Dc(width, height), m_lines(std::move(lines)) {
  SetTrace(m_lines.get());
}

std::string RecordingDc::text() const {
  std::string out;
  for (const auto& line : *m_lines) out += line + '\n';
  return out;
}

std::unique_ptr<Dc> RecordingDc::CreateCompatible(int width, int height) const {
  // The constructor taking the list is private, so std::make_unique could not call it.
  return std::unique_ptr<Dc>(new RecordingDc(width, height, m_lines));
}

TextMetrics RecordingDc::Metrics(const LogFont& font) {
  const int cell = font.height == 0 ? 16 : std::abs(font.height);
  // Integer division: a height of -16 gives a cell of 16, descent 3 and ascent 13.
  const int descent = cell / 5;
  return {cell, cell - descent, descent, Advance(font)};
}

int RecordingDc::Advance(const LogFont& font) {
  if (font.width != 0) return std::abs(font.width);
  return (font.height == 0 ? 16 : std::abs(font.height)) / 2;
}

TextMetrics RecordingDc::MeasureFont() { return Metrics(GetCurrentFont()->log()); }

int RecordingDc::MeasureWidth(std::string_view text) { return Utf8Length(text) * Advance(GetCurrentFont()->log()); }

}  // namespace platform::gdi
