#pragma once
// Text operations on one string: case-insensitive search, removal, insertion
// and replacement; a template fill; counting, padding and tab expansion; and
// a field list, one text holding several fields split by a separator
// character ('|' unless a call names another).
//
// Texts are UTF-8. Positions (start, end, the results of the searches) are
// byte offsets into the text; widths (padding, tab stops, the number format)
// count characters. A "character" argument is one Unicode code point, so a
// Cyrillic letter works as a separator or a search target like an ASCII one.
// Operations that return a text leave the object's own text as it is, except
// ReplaceAll and ReplaceAllNoCase, which change it in place.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resources/string_table.h"

class FieldString {
 public:
  static constexpr char32_t kDefaultSeparator = U'|';

  FieldString() = default;
  FieldString(std::string text) : m_text(std::move(text)) {}  // NOLINT: a text is a FieldString
  FieldString(const char* text) : m_text(text ? text : "") {}  // NOLINT

  const std::string& Text() const { return m_text; }
  operator const std::string&() const { return m_text; }  // NOLINT

  // --- editing ---------------------------------------------------------

  // Byte offset of the first occurrence, upper-cased copies compared
  // (Latin and Cyrillic letters alike); -1 when there is none.
  int FindNoCase(std::string_view what) const;
  int FindNoCase(char32_t what) const;

  // Without the bytes from start up to but not including end (end < 0: end =
  // start; an end past the text stops at its end). Unchanged when start < 0,
  // start is past the end, or end < start.
  std::string DeleteRange(int start, int end) const;
  // With value inserted before position (the length appends); unchanged when
  // the position is negative or past the end.
  std::string InsertAt(std::string_view value, int position) const;
  std::string ReplaceRange(int start, int end, std::string_view value) const;

  // The first occurrence removed; unchanged when there is none.
  std::string RemoveFirst(std::string_view what) const;
  std::string RemoveFirst(char32_t what) const;
  std::string RemoveFirstNoCase(std::string_view what) const;
  std::string RemoveFirstNoCase(char32_t what) const;
  // The first occurrence removed until none is left, including occurrences
  // that a removal joins together. An empty text to remove changes nothing.
  std::string RemoveAll(std::string_view what) const;
  std::string RemoveAll(char32_t what) const;
  std::string RemoveAllNoCase(std::string_view what) const;
  std::string RemoveAllNoCase(char32_t what) const;

  std::string ReplaceFirst(std::string_view old_text, std::string_view new_text) const;
  std::string ReplaceFirstNoCase(std::string_view old_text, std::string_view new_text) const;
  // In place: every occurrence of old_text, left to right, replaced by
  // new_text (note the order of the arguments); the inserted text is not
  // searched again. Returns the number of replacements; 0 and nothing
  // changed for an empty old_text.
  int ReplaceAll(std::string_view new_text, std::string_view old_text);
  int ReplaceAllNoCase(std::string_view new_text, std::string_view old_text);

  // The text as a template: its '*' are filled, left to right, with the
  // fields of `fields` (a '|' field list) up to the first empty field; a '§'
  // of the template stands for a literal '*'. Field texts are inserted as
  // they are.
  std::string FillTemplate(const std::string& fields) const;

  int CountChar(char32_t c) const;
  // Non-overlapping occurrences, left to right (0 for an empty text).
  int CountText(std::string_view what) const;
  // Byte offset of the n-th occurrence (n from 1); 0 for n = 0; -1 when there
  // are fewer, or for a negative n.
  int FindNth(char32_t c, int n) const;

  // Followed by blanks up to `width` characters.
  std::string PadRight(int width) const;
  // Every tab replaced by blanks up to the next multiple of tab_width,
  // counted in characters from the start of its line. Unchanged for a tab
  // width below 1.
  std::string ExpandTabs(int tab_width) const;
  // A printf format for a number written like the text: "%<length>.<digits
  // after the first '.'>lf", e.g. "%6.2lf" for "123.45".
  std::string NumberFormat() const;

  // --- fields ------------------------------------------------------------

  // Fields first to last with the separators between them (last < 0: the
  // last field). Fields past the end are empty, so the result holds
  // last - first + 1 fields; empty when first < 0 or first > last + 1.
  std::string GetFields(int first, int last, char32_t separator = kDefaultSeparator) const;
  std::string GetField(int n, char32_t separator = kDefaultSeparator) const;
  int GetFieldInt(int n) const;        // atoi
  double GetFieldDouble(int n) const;  // atof ("C" locale)
  bool GetFieldBool(int n) const;      // atoi != 0
  char32_t GetFieldChar(int n) const;  // its first character, 0 when empty

  // Field n replaced by value, separators appended first when the text has
  // fewer fields; unchanged for a negative n.
  std::string SetField(int n, std::string_view value) const;

  // The number of the first field equal to the value, or -1.
  int FindField(std::string_view text) const;
  int FindFieldInt(int value) const;
  int FindFieldDouble(double value) const;
  int FindFieldChar(char32_t value) const;
  int FindFieldBool(bool value) const;

  // The fields sorted ascending and joined again.
  std::string SortAsText() const;    // byte order of the windows-1251 texts
  std::string SortAsInt() const;     // atoi values, written "%d"
  std::string SortAsDouble() const;  // atof values, written "%g"; "nan" last
  std::string SortAsChar() const;    // first characters as signed windows-1251 bytes

  // --- helpers -----------------------------------------------------------

  // 2 to 16 texts joined with '|'.
  template <typename... Texts>
  static std::string Join(const Texts&... texts) {
    static_assert(sizeof...(Texts) >= 2 && sizeof...(Texts) <= 16, "Join takes 2 to 16 texts");
    return JoinFields({std::string_view(texts)...}, kDefaultSeparator);
  }
  static std::string FromInt(int value);            // "%d"
  static std::string FromUnsigned(unsigned value);  // "%u"
  static std::string FromDouble(double value);      // "%g"
  static std::string FromDouble(double value, int precision);  // "%.*f"
  static std::string RepeatChar(char32_t c, int count);  // empty for count <= 0
  static std::string Repeat(std::string_view text, int count);
  // The string-table text of that id in the user's language (Russian when
  // the user's locale is Russian, else English), the other language when
  // that one lacks it, empty when neither has it.
  static std::string LoadText(unsigned id);
  // The same look-up in a given table (tests use their own).
  static std::string LoadText(unsigned id, std::span<const resources::StringEntry> table);

  static std::vector<std::string_view> SplitFields(std::string_view text, char32_t separator);
  static std::string JoinFields(const std::vector<std::string_view>& fields, char32_t separator);

 private:
  std::string m_text;
};
