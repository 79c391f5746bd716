/*
 * Ranks cell texts by what they look like and sorts grid rows with that ranking. CompareCellText
 * copies both texts into WorkText buffers, lets the first character and the separators of a decide
 * the kind, rewrites dates and separated numbers there, then compares integers, doubles or plain
 * text. Its steps run in a fixed order, since each relies on the rewriting done before it.
 * SortRange calls it for each row it tests against a copied pivot text, so texts are parsed again
 * at every comparison.
 */
#include "shell/core/cell_compare.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/text/text.h"

namespace shell {
namespace {

// A working copy of a cell text that the comparison may rewrite; short texts
// (nearly all cells) stay on the stack.
class WorkText {
 public:
  explicit WorkText(std::string_view text) { Assign(text); }
  // m_data points into the object itself while the text is short, so a plain copy would point at
  // the other object's buffer.
  WorkText(const WorkText&) = delete;

  void Assign(std::string_view text) {
    m_size = text.size();
    // Texts of up to 95 bytes go into m_small, longer ones into m_big.
    if (m_size + 1 > sizeof m_small) {
      m_big.assign(text);
      m_big.push_back('\0');
      m_data = m_big.data();
    } else {
      std::memcpy(m_small, text.data(), m_size);
      m_data = m_small;
    }
  }
  std::string_view View() const { return {m_data, m_size}; }
  char& operator[](std::size_t i) { return m_data[i]; }
  bool Contains(char c) const { return View().find(c) != std::string_view::npos; }

  void Remove(char c) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < m_size; ++i)
      if (m_data[i] != c) m_data[out++] = m_data[i];
    m_size = out;
  }
  void Trim() {
    std::size_t first = 0, last = m_size;
    while (first < last && IsBlank(m_data[first])) ++first;
    while (last > first && IsBlank(m_data[last - 1])) --last;
    std::memmove(m_data, m_data + first, last - first);
    m_size = last - first;
  }
  // Needs at least one character: with m_size 0 the length m_size - 1 would wrap round to a huge
  // count.
  void DropFront() {
    std::memmove(m_data, m_data + 1, m_size - 1);
    --m_size;
  }
  void PrependZero() {
    if (m_data == m_small && m_size + 2 <= sizeof m_small) {
      std::memmove(m_small + 1, m_small, m_size);
    } else {
      // The longer text is built before m_big is replaced, because View() may still point into
      // m_big.
      std::string grown = "0";
      grown.append(View());
      m_big = std::move(grown);
      m_data = m_big.data();
      ++m_size;
      return;
    }
    m_data[0] = '0';
    ++m_size;
  }

  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

 private:
  char m_small[96];
  std::string m_big;
  char* m_data = m_small;
  std::size_t m_size = 0;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view SkipBlanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && WorkText::IsBlank(s[i])) ++i;
  return s.substr(i);
}

// As scanf's " %d", in 64 bits: blanks, an optional sign, digits; the
// integer read so far, or nothing when no digit came.
bool ReadInt(std::string_view& s, long long& value) {
  s = SkipBlanks(s);
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t digits = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  if (i == digits) return false;
  // from_chars takes a '-' but no '+', so a plus is stepped over; s[0] exists because a digit was
  // found.
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  long long v = 0;
  const auto r = std::from_chars(first, s.data() + i, v);
  // Out of range, from_chars leaves v at 0; pinning it to the nearer end keeps a huge number
  // sorting as huge.
  if (r.ec == std::errc::result_out_of_range) v = s[0] == '-' ? INT64_MIN : INT64_MAX;
  value = v;
  s = s.substr(i);
  return true;
}

// As scanf's " %f", but a double, in the "C" format whatever the locale.
double ReadDouble(std::string_view s) {
  s = SkipBlanks(s);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  return v;
}

template <typename T>
int Order(T a, T b) {
  return a == b ? 0 : a > b ? 1 : a < b ? -1 : 2;  // 2: unordered (NaN)
}

// "d/m/y" read as scanf's "%d/%d/%d": fields that do not parse keep the values given.
void ReadDate(std::string_view s, long long (&dmy)[3]) {
  for (int f = 0; f < 3; ++f) {
    if (f > 0) {
      if (s.empty() || s[0] != '/') return;
      s.remove_prefix(1);
    }
    if (!ReadInt(s, dmy[f])) return;
  }
}

// Years above 90 get 1900 added, the rest 2000: {5, 3, 99} becomes "1999/03/05" and {5, 3, 4}
// becomes "2004/03/05". With the year first and zero padding, comparing characters compares dates.
void WriteDate(WorkText& text, const long long (&dmy)[3]) {
  const long long year = dmy[2] + (dmy[2] > 90 ? 1900 : 2000);
  char out[80];
  const int n = std::snprintf(out, sizeof out, "%.4lld/%.2lld/%.2lld", year, dmy[1], dmy[0]);
  text.Assign(std::string_view(out, static_cast<std::size_t>(n > 0 ? n : 0)));
}

// The code-page position of the next character, multi-byte aware.
unsigned NextCp1251(std::string_view s, std::size_t& pos) {
  const unsigned char lead = static_cast<unsigned char>(s[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  const char32_t cp = platform::text::DecodeUtf8(s, pos);
  const int byte = platform::text::UnicodeToCp1251(cp);
  // A character without a code-page byte gets 0x100 plus its code point, which is above every byte
  // value.
  return byte >= 0 ? static_cast<unsigned>(byte) : 0x100u + static_cast<unsigned>(cp);
}

}  // namespace

int CompareCp1251Order(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const unsigned ca = NextCp1251(a, i), cb = NextCp1251(b, j);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

int CompareCellText(std::string_view aText, std::string_view bText) {
  WorkText a(aText), b(bText);
  const std::string_view trimmed = SkipBlanks(aText);
  std::size_t end = trimmed.size();
  while (end > 0 && WorkText::IsBlank(trimmed[end - 1])) --end;
  // A blank a yields ' ', so step 1 passes it over and step 2 settles it.
  const char c = end == 0 ? ' ' : trimmed[0];

  // 1. Dates become year/month/day; thousands separators and the sign go.
  if (IsDigit(c) || c == '-') {
    if (a.Contains('/')) {
      long long dmy[3] = {0, 0, 0};
      ReadDate(a.View(), dmy);
      // b starts from a's fields, so what b lacks counts as equal: "10/02/05" against "10"
      // compares the same date twice.
      long long other[3] = {dmy[0], dmy[1], dmy[2]};
      ReadDate(b.View(), other);
      WriteDate(a, dmy);
      WriteDate(b, other);
    } else if (a.Contains(',')) {
      a.Remove(',');
      b.Remove(',');
      a.Trim();
      b.Trim();
      if (a.View().size() && a[0] == '-') a.DropFront();
      if (b.View().size() && b[0] == '-') b.DropFront();
    }
  }

  // 2. A blank text sorts first.
  std::size_t i = 0;
  const std::string_view av = a.View();
  while (i < av.size() && av[i] == ' ') ++i;
  if (i == av.size()) return -1;

  // 3. ".5" reads as "0.5".
  if (a[i] == '.') {
    if (i > 0) {
      a[--i] = '0';
    } else {
      // The text may now lie in another buffer, which makes av stale; step 4 takes a new view. i
      // is 0 and stands at the added '0'.
      a.PrependZero();
    }
  }

  // 4. Numbers by value.
  const std::string_view an = a.View();
  // Dates from step 1 still hold '/' and go on to step 5: read as a number, "2004/03/05" would
  // stop at the first '/' and count as 2004.
  if ((IsDigit(an[i]) || an[i] == '-') && an.find(':') == std::string_view::npos &&
      an.find('/') == std::string_view::npos) {
    if (an.find('.') == std::string_view::npos) {
      long long x = 0, y = 0;
      std::string_view sa = an, sb = b.View();
      ReadInt(sa, x);
      ReadInt(sb, y);
      return Order(x, y);
    }
    const int order = Order(ReadDouble(an), ReadDouble(b.View()));
    // Only a NaN gives 2; it has no place among numbers, so the pair falls through to the text
    // order.
    if (order != 2) return order;
  }

  // 5. Text.
  return CompareCp1251Order(a.View(), b.View());
}

namespace {

bool SortRange(int low, int high, bool ascending, const RowText& text, const RowSwap& swap) {
  if (high <= low) return false;
  const std::string pivot(text((low + high) / 2));  // rows move under it: a copy
  int lo = low, hi = high;
  auto before = [&](int row) {
    const int c = CompareCellText(text(row), pivot);
    return ascending ? c < 0 : c > 0;
  };
  auto after = [&](int row) {
    const int c = CompareCellText(text(row), pivot);
    return ascending ? c > 0 : c < 0;
  };
  // The scans need their bounds lo < high and hi > low: a blank text sorts before even another
  // blank one, so with a blank pivot and ascending order no blank row would stop lo.
  while (lo <= hi) {
    while (lo < high && before(lo)) ++lo;
    while (hi > low && after(hi)) --hi;
    if (lo <= hi) {
      // The swap must also change what text(lo) and text(hi) return, since later comparisons fetch
      // the texts again.
      if (text(lo) != text(hi)) swap(lo, hi);
      ++lo;
      --hi;
    }
  }
  // By now hi is below high and lo above low, so both parts are smaller than low..high and the
  // recursion ends.
  if (low < hi) SortRange(low, hi, ascending, text, swap);
  if (lo < high) SortRange(lo, high, ascending, text, swap);
  return true;
}

}  // namespace

bool SortRowsByText(int low, int high, bool ascending, const RowText& text, const RowSwap& swap) {
  return SortRange(low, high, ascending, text, swap);
}

}  // namespace shell
