/*
 * Converts single field values between their wire or text form and the types that records hold.
 * The templates of the header walk a record's field list and call these functions for colours,
 * dates and numbers. Colours and dates have a pair each, one function writing the text that the
 * other reads back.
 */
#include "data/record_fields.h"

namespace QueryResponse::detail {
namespace {

int HexDigit(char c) {
  if (c >= '1' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

}  // namespace

COLORREF ColourFromText(std::string_view text) {
  int digit[6] = {};
  for (std::size_t i = 0; i < 6 && i < text.size(); ++i) digit[i] = HexDigit(text[i]);
  const COLORREF red = static_cast<COLORREF>(digit[0] * 16 + digit[1]);
  const COLORREF green = static_cast<COLORREF>(digit[2] * 16 + digit[3]);
  const COLORREF blue = static_cast<COLORREF>(digit[4] * 16 + digit[5]);
  // Red is the lowest byte: "FF8000" gives 255 + 128 * 256 + 0 = 33023.
  return red + green * 256 + blue * 65536;
}

std::string ColourToText(COLORREF colour) {
  return platform::text::FormatC("%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

std::string DumpDate(const OleDateTime& date) { return date.Format("%Y-%m-%d %H:%M:%S"); }

void ReadInt(CIOBuffer& buffer, int& value) {
  // A fixed four-byte variable sets how much is read, whatever the size of int.
  std::int32_t v;
  buffer.GetData(v);
  value = v;
}

void ReadDouble(CIOBuffer& buffer, double& value) { buffer.GetData(value); }

void ReadDate(CIOBuffer& buffer, OleDateTime& value) {
  double days;
  buffer.GetData(days);
  // Whole days count from 30 December 1899 and the fraction is the time of day: 2.25 is 1 January
  // 1900, 06:00.
  value = OleDateTime(days);  // status valid, as the wire gives it
}

bool ParseDumpDate(std::string_view text, OleDateTime& date) {
  // Exactly "YYYY-MM-DD HH:MM:SS".
  static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
  }
  const auto part = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  const OleDateTime parsed(part(0, 4), part(5, 2), part(8, 2), part(11, 2), part(14, 2), part(17, 2));
  // The shape test lets "2009-02-30 10:00:00" through; the status rejects it, and `date` keeps its
  // old value.
  if (parsed.GetStatus() != OleDateTime::valid) return false;
  date = parsed;
  return true;
}

}  // namespace QueryResponse::detail
