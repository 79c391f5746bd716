// corvant-probe print-source: a text file wrapped as the printer gets it
// from TextPrintSource, one line per row as LENGTH<TAB>TEXT (the length in
// characters).
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/text/text.h"
#include "tools/corvant-probe/probe.h"
#include "trading/core/text_print_source.h"

namespace {

std::size_t Characters(const std::string& utf8) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < utf8.size(); ++n) platform::text::DecodeUtf8(utf8, pos);
  return n;
}

int PrintSource(const probe::Args& args) {
  const probe::Args words = probe::Positional(args, {"--width"});
  const long long width = probe::IntOption(args, "--width", 80);
  if (words.size() != 1 || width < 1) return probe::Usage("print-source");
  std::ifstream in(words[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "print-source: cannot read %s\n", words[0].c_str());
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  trading::TextPrintSource source(text.str(), static_cast<int>(width));
  for (source.FirstRow(); source.HasRow(); source.NextRow()) {
    const std::string line = source.GetCellText(0);
    std::printf("%zu\t%s\n", Characters(line), line.c_str());
  }
  return 0;
}

PROBE_COMMAND("print-source", "FILE [--width N]   (the text's printed lines: LENGTH<TAB>TEXT; UTF-8, width 80)",
              PrintSource);

}  // namespace
