// corvant-probe xml: the XML reader and writer from the command line.
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/xml/parser.h"
#include "foundation/xml/writer.h"
#include "tools/corvant-probe/probe.h"

namespace {

using XML_Parser::Tag;

// A text on one line: line breaks, tabs and quotes shown as C escapes.
std::string Quoted(const char* text) {
  std::string out = "\"";
  for (; *text; ++text) {
    switch (*text) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += *text;
    }
  }
  return out + "\"";
}

// One line per element, indented two blanks per level: the name, the
// attributes and, after '=', the text.
void Dump(const Tag* root) {
  std::vector<std::pair<const Tag*, int>> pending{{root, 0}};
  while (!pending.empty()) {
    const auto [tag, depth] = pending.back();
    pending.pop_back();
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    line += tag->GetName();
    for (const auto& a : tag->GetAttributes()) line += std::string(" ") + a.name + "=" + Quoted(a.value);
    if (tag->GetText()) line += " = " + Quoted(tag->GetText());
    std::printf("%s\n", line.c_str());
    for (int i = tag->GetChildCount() - 1; i >= 0; --i) pending.emplace_back(tag->GetChild(i), depth + 1);
  }
}

std::unique_ptr<Tag> Load(const std::string& path) {
  XML_Parser::Parser parser;
  std::unique_ptr<Tag> root(parser.ParseFile(path));
  if (!root)
    std::fprintf(stderr, "corvant-probe xml: %s gives no tree: it %s\n", path.c_str(),
                 XML_Parser::ParseProblemText(parser.Problem()));
  return root;
}

int Roundtrip(const std::string& in, const std::string& out) {
  const auto root = Load(in);
  if (!root) return 1;
  XML_Parser::Writer writer;
  if (!writer.Open(out)) {
    std::fprintf(stderr, "corvant-probe xml: cannot create %s\n", out.c_str());
    return 1;
  }
  root->Write(writer);
  if (!writer.Close()) {
    std::fprintf(stderr, "corvant-probe xml: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

// A table cache of N records as the program writes them: a number, a
// Cyrillic name (some with characters that need escaping) and a price.
int MakeTable(long long count, const std::string& out) {
  XML_Parser::Writer w;
  if (!w.Open(out)) {
    std::fprintf(stderr, "corvant-probe xml: cannot create %s\n", out.c_str());
    return 1;
  }
  w.BeginElement("TABLE");
  w.WriteLastIntAttribute("records", static_cast<int>(count));
  for (int i = 0; i < count; ++i) {
    w.BeginElement("RECORD");
    w.WriteLastIntAttribute("n", i);
    w.WriteTextElement("NAME", i % 16 ? "Счёт " + std::to_string(i) : "«Иванов & Ко» <" + std::to_string(i) + ">");
    w.WriteDoubleElement("PRICE", i * 0.0001 + 1.1);
    w.CloseElement("RECORD");
  }
  w.CloseElement("TABLE");
  return w.Close() ? 0 : 1;
}

int Xml(const probe::Args& args) {
  // Like the terminal, run under the user's locale: files must not notice.
  std::setlocale(LC_ALL, "");
  if (args.size() == 2 && args[0] == "dump") {
    const auto root = Load(args[1]);
    if (!root) return 1;
    Dump(root.get());
    return 0;
  }
  if (args.size() == 3 && args[0] == "roundtrip") return Roundtrip(args[1], args[2]);
  if (args.size() == 3 && args[0] == "make-table") {
    char* end = nullptr;
    const long long count = std::strtoll(args[1].c_str(), &end, 10);
    if (*end || count < 0 || count > 100000000) return probe::Usage("xml");
    return MakeTable(count, args[2]);
  }
  return probe::Usage("xml");
}

PROBE_COMMAND("xml", "dump FILE               (the tag tree: one line per element, indented by depth)\n"
                     "roundtrip IN OUT        (parses IN and writes the tree to OUT)\n"
                     "make-table N OUT        (a table cache file of N records, written by the XML writer)",
              Xml);

}  // namespace
