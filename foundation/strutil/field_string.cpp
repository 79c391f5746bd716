/*
 * Edits, searches, splits and sorts a UTF-8 text, which many methods treat as a record of fields
 * divided by a separator. The const editing methods return a new string, while ReplaceAll and
 * ReplaceAllNoCase change the object and return a count. Exact and case-insensitive variants share
 * one helper each and differ only in the Finder passed to it. Text positions are byte offsets,
 * whereas padding and tab columns count characters. Field methods go through SplitFields, whose
 * views point into the split text, and rebuild a string at the end. LoadText stands apart and
 * looks up a translated text by id.
 */
#include "foundation/strutil/field_string.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/text/text.h"

namespace t = platform::text;

namespace {

std::string Utf8Of(char32_t c) {
  std::string out;
  t::AppendUtf8(out, c);
  return out;
}

int ToInt(std::size_t n) { return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

int Position(std::size_t pos) { return pos == std::string_view::npos ? -1 : ToInt(pos); }

// Characters (code points) in a UTF-8 text.
std::size_t CharCount(std::string_view s) {
  std::size_t n = 0, pos = 0;
  while (pos < s.size()) {
    t::DecodeUtf8(s, pos);
    ++n;
  }
  return n;
}

// The C runtime's atoi: the leading number, saturated to the int range.
int AtoiC(std::string_view s) {
  return static_cast<int>(std::clamp<long long>(t::AtoI(s), INT_MIN, INT_MAX));
}

// 0 stands for no character, so GetFieldChar gives 0 for an empty field, and FindFieldChar with 0
// finds one.
char32_t FirstChar(std::string_view s) {
  std::size_t pos = 0;
  return s.empty() ? 0 : t::DecodeUtf8(s, pos);
}

// One character of a text as compared ignoring case: its upper-case code
// point; an undecodable byte compares equal only to the same byte.
struct Folded {
  char32_t key;
  std::size_t length;  // bytes in the text
};
Folded FoldAt(std::string_view s, std::size_t pos) {
  const std::size_t start = pos;
  const char32_t cp = t::DecodeUtf8(s, pos);
  // A real U+FFFD takes three bytes, so one that advanced by a single byte marks a failed decode.
  // Byte 0xE9 then gets the key 0x1100E9, which no code point can equal.
  if (cp == 0xFFFD && pos == start + 1 && static_cast<unsigned char>(s[start]) >= 0x80)
    return {static_cast<char32_t>(0x110000 + static_cast<unsigned char>(s[start])), 1};
  return {t::ToUpper(cp), pos - start};
}

struct Match {
  std::size_t pos = std::string_view::npos;
  std::size_t length = 0;  // bytes of the text matched
};

// The first case-insensitive occurrence of `what` at or after byte `from`.
Match FindFolded(std::string_view text, std::string_view what, std::size_t from) {
  if (what.empty()) return {};
  while (from > 0 && from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) --from;
  std::vector<char32_t> needle;
  for (std::size_t p = 0; p < what.size();) {
    const Folded f = FoldAt(what, p);
    needle.push_back(f.key);
    p += f.length;
  }
  // Steps by whole characters, so a match never begins inside one.
  for (std::size_t start = from; start < text.size(); start += FoldAt(text, start).length) {
    std::size_t p = start;
    std::size_t i = 0;
    for (; i < needle.size() && p < text.size(); ++i) {
      const Folded f = FoldAt(text, p);
      if (f.key != needle[i]) break;
      p += f.length;
    }
    // The text may run out before the needle does, so only a fully used needle counts. The length
    // is measured in the text, since the two cases of a letter can differ in UTF-8 size.
    if (i == needle.size()) return {start, p - start};
  }
  return {};
}

// When nothing is found the length is still that of `what`, so callers must test pos first.
Match FindExact(std::string_view text, std::string_view what, std::size_t from) {
  if (what.empty()) return {};
  return {text.find(what, from), what.size()};
}

using Finder = Match (*)(std::string_view, std::string_view, std::size_t);

std::string RemoveFirstWith(const std::string& text, std::string_view what, Finder find) {
  const Match m = find(text, what, 0);
  if (m.pos == std::string_view::npos) return text;
  return std::string(text).erase(m.pos, m.length);
}

// Removing an occurrence can join a new one across the gap; it can only
// start within the removed text's length before the gap, so the search goes
// on from there instead of from the start.
std::string RemoveAllWith(const std::string& text, std::string_view what, Finder find) {
  std::string out = text;
  for (Match m = find(out, what, 0); m.pos != std::string_view::npos;) {
    out.erase(m.pos, m.length);
    m = find(out, what, m.pos >= what.size() ? m.pos - what.size() : 0);
  }
  return out;
}

std::string ReplaceFirstWith(const std::string& text, std::string_view old_text, std::string_view new_text,
                             Finder find) {
  const Match m = find(text, old_text, 0);
  if (m.pos == std::string_view::npos) return text;
  return std::string(text).replace(m.pos, m.length, new_text);
}

// Builds the result apart from `text` and goes on after each match, so inserted text is not
// searched again: replacing "a" with "aa" in "a-a" ends with "aa-aa" and a count of 2. Without a
// match `text` is left untouched.
int ReplaceAllWith(std::string& text, std::string_view new_text, std::string_view old_text, Finder find) {
  if (old_text.empty()) return 0;
  std::string out;
  int count = 0;
  std::size_t from = 0;
  for (Match m = find(text, old_text, 0); m.pos != std::string_view::npos; m = find(text, old_text, from)) {
    out.append(text, from, m.pos - from).append(new_text);
    from = m.pos + m.length;
    ++count;
  }
  if (count) text = out.append(text, from, std::string::npos);
  return count;
}

}  // namespace

// --- editing -------------------------------------------------------------

int FieldString::FindNoCase(std::string_view what) const { return Position(FindFolded(m_text, what, 0).pos); }
int FieldString::FindNoCase(char32_t what) const { return FindNoCase(Utf8Of(what)); }

// Offsets are bytes and `end` is exclusive: "abcdef" with 1 and 3 gives "adef". A negative `end`
// makes the range empty, a `start` outside the text changes nothing, and an `end` past the text is
// cut short by erase.
std::string FieldString::DeleteRange(int start, int end) const {
  if (end < 0) end = start;
  if (start < 0 || end < start || start > static_cast<int>(m_text.size())) return m_text;
  return std::string(m_text).erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::string FieldString::InsertAt(std::string_view value, int position) const {
  if (position < 0 || position > static_cast<int>(m_text.size())) return m_text;
  return std::string(m_text).insert(static_cast<std::size_t>(position), value);
}

// Deletes first, so `start` still points at the gap: "abcdef" with 1, 3 and "X" goes through
// "adef" to "aXdef". A negative `end` makes it a plain insertion.
std::string FieldString::ReplaceRange(int start, int end, std::string_view value) const {
  return FieldString(DeleteRange(start, end)).InsertAt(value, start);
}

std::string FieldString::RemoveFirst(std::string_view what) const { return RemoveFirstWith(m_text, what, FindExact); }
std::string FieldString::RemoveFirst(char32_t what) const { return RemoveFirst(Utf8Of(what)); }
std::string FieldString::RemoveFirstNoCase(std::string_view what) const {
  return RemoveFirstWith(m_text, what, FindFolded);
}
std::string FieldString::RemoveFirstNoCase(char32_t what) const { return RemoveFirstNoCase(Utf8Of(what)); }
std::string FieldString::RemoveAll(std::string_view what) const { return RemoveAllWith(m_text, what, FindExact); }
std::string FieldString::RemoveAll(char32_t what) const { return RemoveAll(Utf8Of(what)); }
std::string FieldString::RemoveAllNoCase(std::string_view what) const {
  return RemoveAllWith(m_text, what, FindFolded);
}
std::string FieldString::RemoveAllNoCase(char32_t what) const { return RemoveAllNoCase(Utf8Of(what)); }

std::string FieldString::ReplaceFirst(std::string_view old_text, std::string_view new_text) const {
  return ReplaceFirstWith(m_text, old_text, new_text, FindExact);
}
std::string FieldString::ReplaceFirstNoCase(std::string_view old_text, std::string_view new_text) const {
  return ReplaceFirstWith(m_text, old_text, new_text, FindFolded);
}
// Takes the new text before the old, the reverse of ReplaceFirst; swapped arguments would still
// compile.
int FieldString::ReplaceAll(std::string_view new_text, std::string_view old_text) {
  return ReplaceAllWith(m_text, new_text, old_text, FindExact);
}
int FieldString::ReplaceAllNoCase(std::string_view new_text, std::string_view old_text) {
  return ReplaceAllWith(m_text, new_text, old_text, FindFolded);
}

// One pass over the template, so a field holding '*' or '§' is inserted as
// it is instead of being filled or turned into a '*' in its turn.
std::string FieldString::FillTemplate(const std::string& fields) const {
  static constexpr std::string_view kLiteralStar = "\u00a7";  // '§', byte 0xA7 in windows-1251
  const auto values = SplitFields(fields, kDefaultSeparator);
  std::size_t next = 0;
  std::string out;
  for (std::size_t pos = 0; pos < m_text.size();) {
    // The first empty value stops the filling, because `next` stays on it: "*-*-*" with the values
    // a, empty and c gives "a-*-*".
    if (m_text[pos] == '*' && next < values.size() && !values[next].empty()) {
      out += values[next++];
      ++pos;
    } else if (m_text.compare(pos, kLiteralStar.size(), kLiteralStar) == 0) {
      out += '*';
      pos += kLiteralStar.size();
    } else {
      out += m_text[pos++];
    }
  }
  return out;
}

int FieldString::CountChar(char32_t c) const { return CountText(Utf8Of(c)); }

int FieldString::CountText(std::string_view what) const {
  if (what.empty()) return 0;
  int n = 0;
  // Continues after the whole match, so matches don't overlap: "aa" is counted once in "aaa".
  for (std::size_t pos = m_text.find(what); pos != std::string::npos; pos = m_text.find(what, pos + what.size()))
    ++n;
  return n;
}

// Occurrences count from 1 and the result is a byte offset: the second '|' of "a|b|c" is at 3. An
// `n` of 0 gives 0, the start of the text, and too few occurrences give -1.
int FieldString::FindNth(char32_t c, int n) const {
  if (n == 0) return 0;
  if (n < 0) return -1;
  const std::string what = Utf8Of(c);
  std::size_t pos = m_text.find(what);
  for (int i = 1; i < n && pos != std::string::npos; ++i) pos = m_text.find(what, pos + what.size());
  return Position(pos);
}

// The width is in characters, not bytes, so multi-byte letters take one place each; a text already
// wide enough is not cut.
std::string FieldString::PadRight(int width) const {
  const std::size_t have = CharCount(m_text);
  if (width <= 0 || have >= static_cast<std::size_t>(width)) return m_text;
  return m_text + std::string(static_cast<std::size_t>(width) - have, ' ');
}

std::string FieldString::ExpandTabs(int tab_width) const {
  if (tab_width < 1) return m_text;
  std::string out;
  std::size_t column = 0;
  for (std::size_t pos = 0; pos < m_text.size();) {
    const std::size_t start = pos;
    const char32_t cp = t::DecodeUtf8(m_text, pos);
    if (cp == '\t') {
      // Fills up to the next stop: with a width of 4, a tab at column 2 adds 2 blanks and one at
      // column 4 adds a full 4. The guard above keeps the divisor positive.
      const std::size_t blanks = tab_width - column % tab_width;
      out.append(blanks, ' ');
      column += blanks;
      continue;
    }
    out.append(m_text, start, pos - start);
    column = (cp == '\n' || cp == '\r') ? 0 : column + 1;
  }
  return out;
}

// Derives a printf format from a sample number: "12.50" has 5 characters, 2 of them after the dot,
// and gives "%5.2lf"; "125" gives "%3.0lf".
std::string FieldString::NumberFormat() const {
  const std::size_t dot = m_text.find('.');
  const std::size_t decimals = dot == std::string::npos ? 0 : CharCount(std::string_view(m_text).substr(dot + 1));
  return t::FormatC("%%%d.%dlf", ToInt(CharCount(m_text)), ToInt(decimals));
}

// --- fields --------------------------------------------------------------

std::vector<std::string_view> FieldString::SplitFields(std::string_view text, char32_t separator) {
  // The fields returned are views into `text`, which must outlive them.
  const std::string sep = Utf8Of(separator);
  std::vector<std::string_view> fields;
  std::size_t from = 0;
  for (std::size_t pos = text.find(sep); pos != std::string_view::npos; pos = text.find(sep, from)) {
    fields.push_back(text.substr(from, pos - from));
    from = pos + sep.size();
  }
  // What remains is a field even when empty, so n separators give n + 1 fields and an empty text
  // gives one empty field.
  fields.push_back(text.substr(from));
  return fields;
}

std::string FieldString::JoinFields(const std::vector<std::string_view>& fields, char32_t separator) {
  const std::string sep = Utf8Of(separator);
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += sep;
    out += fields[i];
  }
  return out;
}

std::string FieldString::GetFields(int first, int last, char32_t separator) const {
  const auto fields = SplitFields(m_text, separator);
  if (last < 0) last = static_cast<int>(fields.size()) - 1;
  if (first < 0 || first > last) return {};
  std::vector<std::string_view> range;
  range.reserve(static_cast<std::size_t>(last - first) + 1);
  // Fields past the end come out empty but keep their separators: fields 1 to 3 of "a|b" split at
  // '|' are "b||".
  for (int i = first; i <= last; ++i)
    range.push_back(static_cast<std::size_t>(i) < fields.size() ? fields[i] : std::string_view());
  return JoinFields(range, separator);
}

std::string FieldString::GetField(int n, char32_t separator) const { return GetFields(n, n, separator); }
// The typed getters read a missing field like an empty one, since GetField returns an empty text
// for both.
int FieldString::GetFieldInt(int n) const { return AtoiC(GetField(n)); }
double FieldString::GetFieldDouble(int n) const { return t::AtoF(GetField(n)); }
bool FieldString::GetFieldBool(int n) const { return GetFieldInt(n) != 0; }
char32_t FieldString::GetFieldChar(int n) const { return FirstChar(GetField(n)); }

std::string FieldString::SetField(int n, std::string_view value) const {
  if (n < 0) return m_text;
  auto fields = SplitFields(m_text, kDefaultSeparator);
  // Pads with empty fields up to `n`: with '|' as the separator, setting field 3 of "a" to "x"
  // gives "a|||x". The value is not escaped, so a separator inside it makes further fields.
  if (fields.size() <= static_cast<std::size_t>(n)) fields.resize(static_cast<std::size_t>(n) + 1);
  fields[n] = value;
  return JoinFields(fields, kDefaultSeparator);
}

namespace {

// Gives the index, from 0, of the first field that satisfies `pred`, or -1; the FindField variants
// supply only the comparison.
template <typename Pred>
int FindFieldIf(std::string_view text, Pred pred) {
  const auto fields = FieldString::SplitFields(text, FieldString::kDefaultSeparator);
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (pred(fields[i])) return ToInt(i);
  return -1;
}

// The order of a character as a signed windows-1251 byte, the order in which
// the program has always sorted characters (letters of the upper half, the
// Cyrillic ones, before ASCII). A character the code page lacks sorts after
// every byte, by code point.
long CharOrder(char32_t c) {
  const int byte = t::UnicodeToCp1251(c);
  // Signed bytes end at 127, so values from 0x100 up lie after them all. The Cyrillic capital A is
  // byte 0xC0, or -64, ahead of the Latin A at 65.
  if (byte < 0) return 0x100 + static_cast<long>(c);
  return static_cast<signed char>(static_cast<unsigned char>(byte));
}

}  // namespace

int FieldString::FindField(std::string_view text) const {
  return FindFieldIf(m_text, [&](std::string_view f) { return f == text; });
}
int FieldString::FindFieldInt(int value) const {
  return FindFieldIf(m_text, [&](std::string_view f) { return AtoiC(f) == value; });
}
// Compares by exact equality, so a field that reads as NaN is not found, even when `value` is NaN.
int FieldString::FindFieldDouble(double value) const {
  return FindFieldIf(m_text, [&](std::string_view f) { return t::AtoF(f) == value; });
}
int FieldString::FindFieldChar(char32_t value) const {
  return FindFieldIf(m_text, [&](std::string_view f) { return FirstChar(f) == value; });
}
int FieldString::FindFieldBool(bool value) const {
  return FindFieldIf(m_text, [&](std::string_view f) { return (AtoiC(f) != 0) == value; });
}

std::string FieldString::SortAsText() const {
  struct Keyed {
    std::string key;  // windows-1251 bytes
    std::string_view text;
  };
  std::vector<Keyed> fields;
  // Each key is converted once here rather than in every comparison. The unsigned order puts Latin
  // letters before Cyrillic ones, the opposite of SortAsChar, so the two can't share a comparison.
  for (std::string_view f : SplitFields(m_text, kDefaultSeparator)) fields.push_back({t::ToCp1251(f), f});
  // Bytes compare unsigned, as strcmp does; texts that map to the same bytes
  // keep a fixed order by their UTF-8.
  std::sort(fields.begin(), fields.end(), [](const Keyed& a, const Keyed& b) {
    const int c = std::string_view(a.key).compare(b.key);
    return c != 0 ? c < 0 : a.text < b.text;
  });
  std::vector<std::string_view> sorted;
  for (const Keyed& k : fields) sorted.push_back(k.text);
  return JoinFields(sorted, kDefaultSeparator);
}

std::string FieldString::SortAsInt() const {
  std::vector<int> values;
  // Only the numbers are kept, and the fields are written anew from them: "010|9" becomes "9|10".
  for (std::string_view f : SplitFields(m_text, kDefaultSeparator)) values.push_back(AtoiC(f));
  std::sort(values.begin(), values.end());
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? "|" : "") + FromInt(values[i]);
  return out;
}

std::string FieldString::SortAsDouble() const {
  std::vector<double> values;
  for (std::string_view f : SplitFields(m_text, kDefaultSeparator)) values.push_back(t::AtoF(f));
  // A total order: a "nan" field would break the sort's ordering rule.
  std::sort(values.begin(), values.end(), [](double a, double b) {
    // NaN counts as greater than any number and equal to another NaN, so such fields come last.
    if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
    return a < b;
  });
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? "|" : "") + FromDouble(values[i]);
  return out;
}

// An empty field has no first character and stays an empty field.
std::string FieldString::SortAsChar() const {
  std::vector<char32_t> chars;
  for (std::string_view f : SplitFields(m_text, kDefaultSeparator)) chars.push_back(FirstChar(f));
  std::stable_sort(chars.begin(), chars.end(), [](char32_t a, char32_t b) { return CharOrder(a) < CharOrder(b); });
  std::string out;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (i) out += '|';
    if (chars[i]) t::AppendUtf8(out, chars[i]);
  }
  return out;
}

// --- helpers -------------------------------------------------------------

std::string FieldString::FromInt(int value) { return t::FormatC("%d", value); }
std::string FieldString::FromUnsigned(unsigned value) { return t::FormatC("%u", value); }
std::string FieldString::FromDouble(double value) { return t::FormatC("%g", value); }
std::string FieldString::FromDouble(double value, int precision) { return t::FormatC("%.*f", precision, value); }

std::string FieldString::RepeatChar(char32_t c, int count) { return Repeat(Utf8Of(c), count); }

std::string FieldString::Repeat(std::string_view text, int count) {
  std::string out;
  if (count <= 0) return out;
  out.reserve(text.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

namespace {

// The user's language as the locale variables name it (LC_ALL, then
// LC_MESSAGES, then LANG): Russian or not.
bool UserLanguageIsRussian() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first variable that is set and not empty decides alone: LC_ALL=en_US with LANG=ru_RU is
    // not Russian.
    if (value && *value) return std::string_view(value).starts_with("ru");
  }
  return false;
}

}  // namespace

std::string FieldString::LoadText(unsigned id) { return LoadText(id, resources::StringTable()); }

std::string FieldString::LoadText(unsigned id, std::span<const resources::StringEntry> table) {
  // A binary search, so the table must be sorted by ascending id. It lands on the first id not
  // below the wanted one, such as 20 when 15 is sought among 10 and 20, hence the equality test
  // after it.
  const auto it = std::lower_bound(table.begin(), table.end(), id,
                                   [](const resources::StringEntry& e, unsigned v) { return e.id < v; });
  if (it == table.end() || it->id != id) return {};
  const char* first = UserLanguageIsRussian() ? it->ru : it->en;
  const char* second = UserLanguageIsRussian() ? it->en : it->ru;
  // A missing translation falls back to the other language; the final "" keeps a null pointer from
  // reaching the std::string constructor.
  return first ? first : second ? second : "";
}
