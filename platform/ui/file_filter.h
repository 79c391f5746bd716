#pragma once
// The file-type list of the open and save dialogs, as the callers write it:
// "Screens (*.scr)|*.scr|All files (*.*)|*.*||" - pairs of a description and
// its patterns (';' between patterns), '|' between fields, ended by "||".
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

struct FileFilterEntry {
  std::string description;
  std::vector<std::string> patterns;
};

// A missing pattern field gives a description without patterns; empty
// descriptions with no patterns (the trailing "||") are dropped.
std::vector<FileFilterEntry> ParseFileFilter(std::string_view filter);

// The entries as name filters of a file dialog: "Description (*.a *.b)",
// the patterns added only when the description does not already end with them.
std::vector<std::string> NameFilters(const std::vector<FileFilterEntry>& entries);

}  // namespace platform::ui
