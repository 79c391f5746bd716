#pragma once
// Small text and container helpers shared across the program.
#include <map>
#include <string>

#include "platform/text/text.h"

// printf-style formatting into a new text ("C" locale).
template <typename... Args>
std::string FormatString(const char* format, Args... args) {
  return platform::text::FormatC(format, args...);
}

// Upper-cases the text in place (Latin and Cyrillic alike) and returns a copy.
inline std::string UpperCaseCopy(std::string& text) {
  text = platform::text::UpperCase(text);
  return text;
}

// Deletes every non-null mapped value in key order, then empties the map.
template <typename Key, typename Value, typename Compare, typename Alloc>
void DeleteMapValues(std::map<Key, Value*, Compare, Alloc>& map) {
  for (auto& [key, value] : map) delete value;
  map.clear();
}
