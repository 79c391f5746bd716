#pragma once
// The program's string table, generated from resources/strings.txt.
#include <cstddef>
#include <span>

namespace resources {

struct StringEntry {
  unsigned id;
  const char* ru;  // null when only the English table holds the id
  const char* en;  // null when only the Russian table holds the id
};

// All entries, sorted by id.
std::span<const StringEntry> StringTable();

}  // namespace resources
