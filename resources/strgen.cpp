// Turns strings.txt into a sorted C++ table and a header of id constants.
//
// Each line: NAME | id | Russian text | English text
// An empty text means the table of that language has no such entry. Text is
// kept as written, so C escapes such as \n may be used; a double quote is
// escaped here. Lines starting with '#' and blank lines are skipped.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string Literal(const std::string& text) {
  if (text.empty()) return "nullptr";
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += "\\\"";
    else out += c;
  }
  return out + "\"";
}

struct Entry {
  std::string name, ru, en;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: strgen strings.txt table.cpp ids.h\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "strgen: cannot open " << argv[1] << "\n";
    return 1;
  }
  std::map<unsigned, Entry> entries;
  std::map<std::string, unsigned> names;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
      const auto bar = t.find(" | ", start);
      if (bar == std::string::npos) {
        fields.push_back(Trim(t.substr(start)));
        break;
      }
      fields.push_back(Trim(t.substr(start, bar - start)));
      start = bar + 3;
    }
    while (fields.size() < 4) fields.emplace_back();
    if (fields.size() != 4 || fields[0].empty() || fields[1].empty()) {
      std::cerr << argv[1] << ":" << number << ": expected NAME | id | Russian | English\n";
      return 1;
    }
    const unsigned id = static_cast<unsigned>(std::stoul(fields[1]));
    if (entries.count(id) || names.count(fields[0])) {
      std::cerr << argv[1] << ":" << number << ": duplicate id or name\n";
      return 1;
    }
    names[fields[0]] = id;
    entries[id] = {fields[0], fields[2], fields[3]};
  }

  std::ofstream cpp(argv[2]);
  cpp << "// Generated from strings.txt; do not edit.\n#include \"resources/string_table.h\"\n\n"
         "namespace resources {\nnamespace {\nconstexpr StringEntry kEntries[] = {\n";
  for (const auto& [id, e] : entries)
    cpp << "    {" << id << "u, " << Literal(e.ru) << ", " << Literal(e.en) << "},\n";
  if (entries.empty()) cpp << "    {0u, nullptr, nullptr},\n";
  cpp << "};\n}  // namespace\n\nstd::span<const StringEntry> StringTable() {\n"
      << "  return {kEntries, " << (entries.empty() ? 0 : entries.size()) << "};\n}\n\n}  // namespace resources\n";

  std::ofstream h(argv[3]);
  h << "#pragma once\n// Generated from strings.txt; do not edit.\n\n";
  for (const auto& [name, id] : names) h << "inline constexpr unsigned " << name << " = " << id << "u;\n";
  return cpp && h ? 0 : 1;
}
