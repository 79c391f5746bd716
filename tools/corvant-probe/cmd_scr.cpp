// corvant-probe scr convert: an old screen file turned into the current format.
#include <cstdio>
#include <memory>

#include "foundation/xml/dom_node.h"
#include "foundation/xml/parser.h"
#include "shell/core/screen_converter.h"
#include "shell/core/screen_layout.h"
#include "tools/corvant-probe/probe.h"

namespace {

int Fail(const char* reason) {
  std::fprintf(stderr, "scr convert: %s\n", reason);
  return 1;
}

int ScrConvert(const probe::Args& args) {
  const auto pos = probe::Positional(args);
  if (pos.size() != 2) return probe::Usage("scr convert");
  XML_Parser::Parser parser;
  std::unique_ptr<XML_Parser::Tag> old(parser.ParseFile(pos[0]));
  if (!old) return Fail("the file cannot be read or is no XML document");
  const int version = shell::ScreenFileVersion(*old);
  auto converter = ScreenConverter::Create(version, 2);
  if (!converter) return Fail(version == 2 ? "the file is of the current format" : "No appropriate converter!");
  std::unique_ptr<XML_Parser::DomNode> result;
  try {
    result = converter->Convert(std::move(old));
  } catch (const shell::ConvertionError&) {
    return Fail("format error in the old screen file");
  }
  if (!result) return Fail("the old screen file has no nodes or no root node");
  if (!result->SaveFile(pos[1])) return Fail("the new file cannot be written");
  std::printf("converted version %d\n", version);
  return 0;
}

PROBE_COMMAND("scr convert", "IN OUT", ScrConvert);

}  // namespace
