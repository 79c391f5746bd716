// Fuzz target of the screen layout files: the current format's checked
// reader and the old format's converter.
//
// Input: a screen file's bytes (windows-1251). Beyond "no crash, no read out
// of bounds, no endless walk of a cyclic old file" it checks that a layout
// that reads, written and read again, is written with the same bytes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/xml/dom_node.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "platform/text/text.h"
#include "shell/core/screen_converter.h"
#include "shell/core/screen_layout.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_screen_file: property violated: %s\n", what);
  std::abort();
}

std::string ReadAll(const std::filesystem::path& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

const std::filesystem::path& Scratch() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("fuzz_screen_file." + std::to_string(::getpid()) + ".scr");
  return path;
}

void RoundTrip(const shell::ScreenLayout& layout) {
  std::string error;
  Check(shell::WriteScreenFile(Scratch(), layout, nullptr, error), "a layout that reads can be written");
  const std::string first = ReadAll(Scratch());
  XML_Parser::Parser parser;
  const shell::ScreenDocument again(parser.ParseFile(Scratch()));
  Check(again != nullptr, "a written layout parses");
  shell::ScreenLayout back;
  Check(shell::ReadScreenLayout(again, back, error), "a written layout reads");
  Check(shell::WriteScreenFile(Scratch(), back, nullptr, error), "it can be written again");
  Check(ReadAll(Scratch()) == first, "a layout written twice gives the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text =
      platform::text::FromCp1251(std::string_view(reinterpret_cast<const char*>(data), size));
  XML_Parser::Parser parser;
  std::unique_ptr<XML_Parser::Tag> tree(parser.ParseString(text));
  if (!tree) return 0;
  const int version = shell::ScreenFileVersion(*tree);
  if (version == 2) {
    shell::ScreenLayout layout;
    std::string error;
    const bool read = shell::ReadScreenLayout(shell::ScreenDocument(std::move(tree)), layout, error);
    if (read) RoundTrip(layout);  // the layout alone keeps the document alive
    return 0;
  }
  auto converter = ScreenConverter::Create(version, 2);
  if (!converter) return 0;
  try {
    std::unique_ptr<XML_Parser::DomNode> result = converter->Convert(std::move(tree));
    if (result) Check(result->GetName() == "Screen", "the converter makes a Screen");
  } catch (const shell::ConvertionError&) {
  }
  return 0;
}
