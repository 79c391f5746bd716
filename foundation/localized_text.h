#pragma once
// User texts come in Russian/English pairs; the Russian one is shown. The
// English one stays beside it in the source as the alternative.
#include <span>
#include <string>
#include <string_view>

#include "resources/string_table.h"

inline std::string LocalizedText(std::string_view russian, std::string_view /*english*/) {
  return std::string(russian);
}

// A string-table text, always in Russian: an id that only the English table
// holds gives the empty text.
class RuResString {
 public:
  explicit RuResString(unsigned id);
  // The same look-up in a given table (tests use their own).
  RuResString(unsigned id, std::span<const resources::StringEntry> table);
  virtual ~RuResString() = default;

  const std::string& GetText() const { return m_text; }
  operator const char*() const { return m_text.c_str(); }

 private:
  std::string m_text;
};
