#pragma once
// Text at the boundaries: UTF-8 inside the program, windows-1251 in files and
// on the wire, and numbers always in the "C" locale whatever the user's locale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// windows-1251 -> UTF-8. Every byte maps to one character (0x98, which the
// code page leaves undefined, maps to U+0098 so that any byte string
// survives a round trip).
std::string FromCp1251(std::string_view bytes);

// UTF-8 -> windows-1251. A character the code page lacks, or an invalid
// UTF-8 byte, becomes '?'.
std::string ToCp1251(std::string_view utf8);

// One byte of windows-1251 as a Unicode code point.
char32_t Cp1251ToUnicode(unsigned char byte);
// The windows-1251 byte of a code point, or -1 when the code page has none.
int UnicodeToCp1251(char32_t cp);

// Decodes one code point at `pos` and advances it; invalid bytes give
// U+FFFD and advance by one.
char32_t DecodeUtf8(std::string_view utf8, std::size_t& pos);
void AppendUtf8(std::string& out, char32_t cp);

// Upper- and lower-casing that knows Latin, Latin-1 and Cyrillic letters
// and never depends on the process locale.
char32_t ToUpper(char32_t cp);
char32_t ToLower(char32_t cp);
std::string UpperCase(std::string_view utf8);
std::string LowerCase(std::string_view utf8);

// printf-style formatting in the "C" locale.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Strict parsers in the "C" locale: optional surrounding blanks, optional
// sign, the whole text must be the number.
std::optional<double> ParseDouble(std::string_view text);
std::optional<long long> ParseInt(std::string_view text);

// A number as a user types it into a field: what ParseDouble reads, with a
// decimal comma read as a point, since the screen shows either. A text with
// two separators ("1,2,3", "1,000.5"), one beyond a double ("1e309") and
// "inf" or "nan" are not numbers.
std::optional<double> ParseTypedNumber(std::string_view text);

// The decimal separator that the C library's printf writes in the
// program's locale, which is how the chart shows its prices: "," under a
// Russian locale, else usually ".".
std::string ShownDecimalSeparator();
// A number text made in the "C" locale (FormatC) with its decimal point
// written as ShownDecimalSeparator(), for a field that shows a value as the
// chart does.
std::string ShownDecimal(std::string cText);

// Lenient parsers with the behaviour of atof/atoi in the "C" locale: the
// longest leading number, 0 when there is none.
double AtoF(std::string_view text);
long long AtoI(std::string_view text);

// "cf f0 e8" style hexadecimal of bytes, and back (blanks ignored;
// nullopt on a bad digit or an odd count).
std::string ToHex(std::string_view bytes, bool spaced = true);
std::optional<std::string> FromHex(std::string_view hex);

}  // namespace platform::text
