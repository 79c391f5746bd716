// corvant-probe text: the windows-1251 and case conversions.
#include <cstdio>

#include "platform/text/text.h"
#include "tools/corvant-probe/probe.h"

namespace {

namespace t = platform::text;

// The input of a conversion: the words after the option, taken as text, or
// as hexadecimal bytes after --hex.
bool Input(const probe::Args& args, std::string& out, bool& hex) {
  // Word 0 is the option itself, so the input starts at 1. Here --hex counts only directly after
  // the option; further on it is taken as part of the text.
  std::size_t i = 1;
  hex = args.size() > 1 && args[1] == "--hex";
  if (hex) ++i;
  std::string joined;
  // Words are joined with single spaces, so the shell arguments a and b become "a b"; wider gaps
  // survive only inside a quoted argument.
  for (; i < args.size(); ++i) joined += (joined.empty() ? "" : " ") + args[i];
  if (!hex) {
    out = joined;
    return true;
  }
  auto bytes = t::FromHex(joined);
  // On failure out keeps its old value, and the callers return 1 without using it.
  if (!bytes) {
    std::fprintf(stderr, "corvant-probe text: not a hexadecimal byte string\n");
    return false;
  }
  out = *bytes;
  return true;
}

int Text(const probe::Args& args) {
  if (args.empty()) return probe::Usage("text");
  std::string in;
  bool hex = false;
  if (args[0] == "--to-cp1251" && args.size() >= 2) {
    if (!Input(args, in, hex)) return 1;
    std::printf("%s\n", t::ToHex(t::ToCp1251(in)).c_str());
    return 0;
  }
  if (args[0] == "--from-cp1251" && args.size() >= 2) {
    // Bytes are always given in hex here; --hex asks for the UTF-8 in hex too.
    std::string joined;
    // Unlike in Input, --hex may stand anywhere among the words, because it is skipped wherever it
    // appears.
    for (std::size_t i = 1; i < args.size(); ++i)
      if (args[i] != "--hex") joined += args[i] + " ";
    const auto bytes = t::FromHex(joined);
    if (!bytes) {
      std::fprintf(stderr, "corvant-probe text: not a hexadecimal byte string\n");
      return 1;
    }
    const std::string utf8 = t::FromCp1251(*bytes);
    if (probe::HasFlag(args, "--hex")) {
      std::printf("%s\n", t::ToHex(utf8).c_str());
    } else {
      // The text is written by length because the decoded bytes may include a zero, where a %s
      // would stop.
      std::fwrite(utf8.data(), 1, utf8.size(), stdout);
      std::printf("\n");
    }
    return 0;
  }
  if (args[0] == "--upper" && args.size() >= 2) {
    if (!Input(args, in, hex)) return 1;
    std::printf("%s\n", t::UpperCase(in).c_str());
    return 0;
  }
  if (args[0] == "--all-bytes") {
    std::string all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::printf("%s\n", t::ToHex(all).c_str());
    return 0;
  }
  return probe::Usage("text");
}

PROBE_COMMAND("text", "--to-cp1251 TEXT | --to-cp1251 --hex UTF8-HEX...   (windows-1251 bytes in hex)\n"
                      "--from-cp1251 [--hex] HEX...   (the UTF-8 text of windows-1251 bytes; --hex: as hex)\n"
                      "--upper TEXT                   (upper-cases Latin and Cyrillic letters)\n"
                      "--all-bytes                    (the 256 byte values in hex)",
              Text);

}  // namespace
