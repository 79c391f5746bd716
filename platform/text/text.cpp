/*
 * Converts text between UTF-8 and windows-1251, changes letter case, and formats and parses
 * numbers and hexadecimal. One table of the code page's upper half feeds both directions:
 * HighTable holds its characters ready encoded for FromCp1251, and Reverse holds them sorted by
 * code point for UnicodeToCp1251. ToCp1251 and MapCase both walk UTF-8 through DecodeUtf8, which
 * moves the position on by at least one byte, so their loops end even on invalid input. The tables
 * are built on first use and only read afterwards.
 */
#include "platform/text/text.h"

#include <locale.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform::text {
namespace {

// Upper half of windows-1251 (0x80..0xFF) as Unicode.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// UTF-8 encodings of the upper half, built once so that decoding a byte is a
// table look-up and a copy.
struct Utf8High {
  // Four bytes hold the longest UTF-8 form. The entries carry no terminator, so length must go
  // with them.
  std::array<std::array<char, 4>, 128> bytes{};
  std::array<unsigned char, 128> length{};
  Utf8High() {
    for (int i = 0; i < 128; ++i) {
      std::string s;
      AppendUtf8(s, kHigh[i]);
      length[i] = static_cast<unsigned char>(s.size());
      for (std::size_t k = 0; k < s.size(); ++k) bytes[i][k] = s[k];
    }
  }
};

const Utf8High& HighTable() {
  static const Utf8High table;
  return table;
}

// Reverse map for the code points U+0080..U+2122 that the code page holds.
struct ReverseTable {
  std::vector<std::pair<char32_t, unsigned char>> entries;  // sorted by code point
  ReverseTable() {
    // Index and byte differ by 0x80: entry 8, U+20AC, is stored with byte 0x88.
    for (int i = 0; i < 128; ++i) entries.emplace_back(kHigh[i], static_cast<unsigned char>(0x80 + i));
    std::sort(entries.begin(), entries.end());
  }
};

const ReverseTable& Reverse() {
  static const ReverseTable table;
  return table;
}

locale_t CLocale() {
  // Created once and kept for the life of the process, since FormatC and AtoF use it on each call.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

char32_t Cp1251ToUnicode(unsigned char byte) {
  return byte < 0x80 ? byte : kHigh[byte - 0x80];
}

int UnicodeToCp1251(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  // The 64 letters U+0410..U+044F lie in order at 0xC0..0xFF, so U+0430 gives 0xE0 without a
  // search.
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(cp - 0x0410 + 0xC0);  // the common case
  const auto& e = Reverse().entries;
  // Byte 0 sorts before the bytes stored, which start at 0x80, so the search lands on the entry
  // for cp itself if there is one.
  auto it = std::lower_bound(e.begin(), e.end(), std::make_pair(cp, static_cast<unsigned char>(0)));
  if (it != e.end() && it->first == cp) return it->second;
  return -1;
}

char32_t DecodeUtf8(std::string_view s, std::size_t& pos) {
  // The caller must pass a pos below s.size(); there is no check for the end here.
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int extra;
  char32_t cp;
  // The lead byte's high bits tell how many continuation bytes follow, and the mask keeps its
  // payload bits. 0xD0 gives one further byte and the payload 0x10.
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    // A stray continuation byte or a lead byte of 0xF8 and above ends up here.
    ++pos;
    return 0xFFFD;
  }
  // The sequence is cut off by the end of the text: a two-byte lead at position 4 of a 5-byte text
  // gives 4 + 1 >= 5.
  if (pos + extra >= s.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[pos + k]);
    if ((b & 0xC0) != 0x80) {
      // Skips the lead byte alone, so the byte that broke the sequence is decoded afresh by the
      // next call.
      ++pos;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: D0 90 gives 0x10 << 6 | 0x10, which is U+0410.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are invalid.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // kMin is indexed by the number of continuation bytes. C0 80 decodes to 0, below the 0x80 that a
  // two-byte form must reach, and is refused.
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += extra + 1;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string FromCp1251(std::string_view bytes) {
  const Utf8High& high = HighTable();
  std::string out;
  // Two bytes per character suit Cyrillic; text with many three-byte signs such as U+2116 just
  // makes the string grow.
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out.append(high.bytes[b - 0x80].data(), high.length[b - 0x80]);
    }
  }
  return out;
}

std::string ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[pos]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++pos;
      continue;
    }
    const char32_t cp = DecodeUtf8(utf8, pos);
    const int mapped = UnicodeToCp1251(cp);
    // U+FFFD is not in the code page either, so an undecodable byte takes this path and gives one
    // '?' of its own.
    out += mapped < 0 ? '?' : static_cast<char>(mapped);
  }
  return out;
}

char32_t ToUpper(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 0x20 : cp;
  if (cp >= 0x0430 && cp <= 0x044F) return cp - 0x20;  // а..я
  // This block lies 0x50 from its capitals, not 0x20 like the main alphabet: U+0451 becomes
  // U+0401.
  if (cp >= 0x0450 && cp <= 0x045F) return cp - 0x50;  // ѐ..џ (ё, ђ, є, і, ї, ...)
  if (cp == 0x0491) return 0x0490;                     // ґ
  // U+00F7 is the division sign, which sits among the letters but has no case. ToLower leaves out
  // the multiplication sign U+00D7 likewise.
  if (cp >= 0x00E0 && cp <= 0x00FE && cp != 0x00F7) return cp - 0x20;
  return cp;
}

char32_t ToLower(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 0x20 : cp;
  if (cp >= 0x0410 && cp <= 0x042F) return cp + 0x20;
  if (cp >= 0x0400 && cp <= 0x040F) return cp + 0x50;
  if (cp == 0x0490) return 0x0491;
  if (cp >= 0x00C0 && cp <= 0x00DE && cp != 0x00D7) return cp + 0x20;
  return cp;
}

namespace {
template <typename Map>
std::string MapCase(std::string_view utf8, Map map) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // A one-byte character maps within ASCII: no decoding needed (names
    // and keywords are mostly such).
    if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
      out += static_cast<char>(map(static_cast<unsigned char>(utf8[pos])));
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    const char32_t cp = DecodeUtf8(utf8, pos);
    // A genuine U+FFFD in the text takes three bytes, so an advance of one byte marks a decoding
    // failure.
    if (cp == 0xFFFD && pos == start + 1) {
      out += utf8[start];  // keep bytes we cannot decode as they are
      continue;
    }
    AppendUtf8(out, map(cp));
  }
  return out;
}
}  // namespace

std::string UpperCase(std::string_view utf8) { return MapCase(utf8, ToUpper); }
std::string LowerCase(std::string_view utf8) { return MapCase(utf8, ToLower); }

std::string FormatC(const char* format, ...) {
  // uselocale changes the calling thread only, and the previous locale is put back before
  // returning.
  locale_t previous = uselocale(CLocale());
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up args, so a second pass over the same arguments needs its own copy.
  va_copy(copy, args);
  char small[256];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string out;
  if (n < 0) {
    // A formatting error gives the empty text.
    out.clear();
  } else if (static_cast<std::size_t>(n) < sizeof small) {
    out.assign(small, static_cast<std::size_t>(n));
  } else {
    // n leaves out the terminating zero. A result of 255 characters still fits the small buffer;
    // one of 256 comes here and needs 257 bytes, cut back to 256 afterwards.
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, copy);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(copy);
  uselocale(previous);
  return out;
}

std::optional<double> ParseDouble(std::string_view text) {
  text = TrimBlanks(text);
  // from_chars takes a leading minus but no plus, so the plus is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Text left over after the number fails the whole parse: "12abc" stops at 'a' and gives nullopt,
  // as does a value out of range.
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<long long> ParseInt(std::string_view text) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  long long v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<double> ParseTypedNumber(std::string_view text) {
  std::string typed(text);
  // "1,5" becomes "1.5" and reads as 1.5, while "1,000.5" becomes "1.000.5", where parsing stops
  // at the second point and fails.
  std::replace(typed.begin(), typed.end(), ',', '.');
  const auto value = ParseDouble(typed);
  // from_chars also reads "inf" and "nan", which pass ParseDouble and are turned away here.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::string ShownDecimalSeparator() {
  // What printf itself writes, so the text matches the chart's to the byte
  // whatever the locale's radix is.
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  std::string_view written(probe);
  if (written.size() < 3 || written.front() != '0' || written.back() != '5') return ".";
  // Takes everything between the '0' and the '5', because a locale's separator may be more than
  // one byte long.
  return std::string(written.substr(1, written.size() - 2));
}

std::string ShownDecimal(std::string cText) {
  const auto point = cText.find('.');
  // Whole numbers have no point and come back unchanged.
  if (point == std::string::npos) return cText;
  return cText.replace(point, 1, ShownDecimalSeparator());
}

double AtoF(std::string_view text) {
  // A string_view need not end in a zero, which strtod_l requires.
  std::string copy(text);
  return strtod_l(copy.c_str(), nullptr, CLocale());
}

long long AtoI(std::string_view text) {
  std::string copy(text);
  // strtoll stops at the first character that does not fit, so "12abc" gives 12; a value out of
  // range gives the nearest limit of long long.
  return std::strtoll(copy.c_str(), nullptr, 10);
}

std::string ToHex(std::string_view bytes, bool spaced) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (spaced && i) out += ' ';
    const auto b = static_cast<unsigned char>(bytes[i]);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::optional<std::string> FromHex(std::string_view hex) {
  std::string out;
  // The high digit waiting for its partner, or -1 between bytes. Blanks and commas do not reset
  // it, so "c f" reads as the byte 0xCF.
  int pending = -1;
  for (char c : hex) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == ',') continue;
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else return std::nullopt;
    if (pending < 0) {
      pending = v;
    } else {
      out += static_cast<char>(pending * 16 + v);
      pending = -1;
    }
  }
  if (pending >= 0) return std::nullopt;
  return out;
}

}  // namespace platform::text
