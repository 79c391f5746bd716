/*
 * Turns text into one printable line by way of its single-byte windows-1251 form.
 */
#include "tools/corvant-probe/printable_text.h"

#include "platform/text/text.h"

namespace probe {

std::string PrintableText(const std::string& utf8) {
  std::string out;
  for (const char byte : platform::text::ToCp1251(utf8)) {
    const auto c = static_cast<unsigned char>(byte);
    // 0x98 has no character in windows-1251; escaping the backslash keeps a typed \x41 distinct
    // from an escape made here.
    if (c < 0x20 || c == 0x7F || c == 0x98 || c == '\\')
      out += platform::text::FormatC("\\x%02X", c);
    else
      platform::text::AppendUtf8(out, platform::text::Cp1251ToUnicode(c));
  }
  return out;
}

}  // namespace probe
