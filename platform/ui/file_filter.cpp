/*
 * Turns the bar-separated filter text of a file dialog into entries, and entries into the name
 * filters a dialog shows. Parsing splits twice with the same helper, first at '|' into fields and
 * then at ';' into patterns, and trims spaces off each piece. No state is kept, so the two steps
 * can be called in any order and from several threads.
 */
#include "platform/ui/file_filter.h"

namespace platform::ui {
namespace {

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::string Trim(std::string s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::vector<FileFilterEntry> ParseFileFilter(std::string_view filter) {
  std::vector<FileFilterEntry> entries;
  const std::vector<std::string> fields = Split(filter, '|');
  // Fields go in pairs: "A|*.a||" splits into "A", "*.a" and two empty fields, and that last pair
  // is dropped below.
  for (std::size_t i = 0; i < fields.size(); i += 2) {
    FileFilterEntry entry{Trim(fields[i]), {}};
    if (i + 1 < fields.size())
      for (std::string& p : Split(fields[i + 1], ';'))
        if (std::string pattern = Trim(std::move(p)); !pattern.empty()) entry.patterns.push_back(pattern);
    if (entry.description.empty() && entry.patterns.empty()) continue;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<std::string> NameFilters(const std::vector<FileFilterEntry>& entries) {
  std::vector<std::string> filters;
  for (const FileFilterEntry& e : entries) {
    std::string given, matched;
    for (const std::string& p : e.patterns) {
      given += (given.empty() ? "" : ";") + p;
      // "*.*" meant every file on the old platform; here names need no dot.
      matched += (matched.empty() ? "" : " ") + (p == "*.*" ? std::string("*") : p);
    }
    // Not `= "*"`: GCC 12 takes that copy into a string built by appends
    // for an overlapping one (a false -Wrestrict).
    if (matched.empty()) matched.assign(1, '*');
    const std::string suffix = "(" + given + ")";
    // The two joins are equal for a single pattern other than "*.*", so "Screens (*.scr)" stays as
    // it is. With "*.a;*.b" they differ, and " (*.a *.b)" is appended even to a description ending
    // in "(*.a;*.b)". The size test keeps the subtraction in compare from wrapping.
    const bool shown = given == matched && e.description.size() >= suffix.size() &&
                       e.description.compare(e.description.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (shown)
      filters.push_back(e.description);
    else
      filters.push_back((e.description.empty() ? "" : e.description + " ") + "(" + matched + ")");
  }
  return filters;
}

}  // namespace platform::ui
