/*
 * Reads one section of a print template and draws its items one at a time. Load keeps the
 * section's lines as text, with its origin; ParseItem turns one line into m_item, and DrawItem
 * paints whatever m_item then holds, so each draw needs its own ParseItem first. FindSubform can
 * overwrite m_item too, and must not come between the two. Text is windows-1251 in the file and
 * UTF-8 in memory.
 */
#include "account/core/print_form_layout.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "platform/files/read_file.h"
#include "platform/print/print_device.h"
#include "platform/text/text.h"

namespace account {

namespace {

constexpr std::size_t kMaxLine = 1022;
constexpr std::uint64_t kMaxTemplateBytes = 4u << 20;

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The windows-1251 bytes of a template line, cut to `bytes`, as UTF-8.
std::string Cut(const std::string& utf8, std::size_t bytes) {
  // The limit counts windows-1251 bytes, one per character, so the cut cannot split a character as
  // it could in UTF-8.
  std::string cp = platform::text::ToCp1251(utf8);
  if (cp.size() > bytes) cp.resize(bytes);
  return platform::text::FromCp1251(cp);
}

// Clamped while still a long long, so the callers' casts to int lose nothing.
long long Bounded(const std::string& field, long long bound) {
  return std::clamp(platform::text::AtoI(field), -bound, bound);
}

int Number(const std::string& field) { return static_cast<int>(Bounded(field, INT_MAX)); }

// A position, length or size: see kMaxFormMeasure.
int Measure(const std::string& field) { return static_cast<int>(Bounded(field, kMaxFormMeasure)); }

// The fields after "=": cut at each comma; past the last one the last
// field is repeated.
class Fields {
 public:
  // Pushes at least one field, even for an empty text, which keeps size() - 1 in operator[] valid.
  explicit Fields(const std::string& text) {
    std::size_t from = 0;
    for (;;) {
      const std::size_t comma = text.find(',', from);
      m_fields.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  const std::string& operator[](std::size_t i) const { return m_fields[std::min(i, m_fields.size() - 1)]; }

 private:
  std::vector<std::string> m_fields;
};

int KindOf(const std::string& word) {
  static const std::pair<const char*, int> kKinds[] = {
      {"static", kItemStatic}, {"edit", kItemEdit},   {"line", kItemLine},   {"rect", kItemRect},   {"frame", kItemFrame},
      {"image", kItemImage},   {"vline", kItemVLine}, {"hline", kItemHLine}, {"subform", kItemSubform}};
  const std::string w = Lower(word);
  for (const auto& [name, kind] : kKinds)
    if (w == name) return kind;
  return kItemUnknown;
}

// Reads the file's lines as UTF-8 (CR LF or LF ends); a line longer than
// the reader's buffer ends the reading there. Only a regular file is read,
// and no more of it than kMaxTemplateBytes: a template is a few kilobytes,
// and a FIFO in its place must not hold up the print, nor a file of
// gigabytes (a line without an end) fill the memory.
bool ReadLines(const std::filesystem::path& file, std::vector<std::string>& lines) {
  platform::files::FileRead read = platform::files::ReadRegularFileHead(file, kMaxTemplateBytes);
  if (read.status != platform::files::FileRead::Status::Read) return false;
  std::istringstream in(std::move(read.bytes));
  std::string line;
  while (std::getline(in, line)) {
    // Without this an empty line ending in CR LF would not be empty, and Load would miss the end
    // of the section.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLine) break;
    lines.push_back(platform::text::FromCp1251(line));
  }
  return true;
}

}  // namespace

// Red is the first pair of digits and the lowest byte: "FF8000" gives 255 + 128 x 256 + 0 = 33023.
// Blue is taken from the last two characters, so a field of just "FF" sets both red and blue.
unsigned PrintFormLayout::ParseColor(const std::string& field) {
  // Two hexadecimal digits; anything else reads as 0.
  const auto component = [](const std::string& two) -> unsigned {
    if (two.size() != 2 || !std::isxdigit(static_cast<unsigned char>(two[0])) ||
        !std::isxdigit(static_cast<unsigned char>(two[1])))
      return 0;
    return static_cast<unsigned>(std::strtoul(two.c_str(), nullptr, 16));
  };
  const unsigned red = component(field.substr(0, 2));
  const unsigned green = field.size() > 2 ? component(field.substr(2, 2)) : 0;
  const unsigned blue = field.size() >= 2 ? component(field.substr(field.size() - 2)) : 0;
  return red + green * 256 + blue * 65536;
}

FormItem PrintFormLayout::ParseLine(const std::string& line) {
  FormItem item;
  const std::size_t eq = line.find('=');
  if (eq == std::string::npos) return item;
  item.kind = KindOf(line.substr(0, eq));
  const Fields f(line.substr(eq + 1));
  // Fields go by position, so a comma inside a text shifts all that follow. A short line repeats
  // its last field: "line=0,0,100,0" also gets colour 0 and width 0.
  item.rect = {Measure(f[0]), Measure(f[1]), Measure(f[2]), Measure(f[3])};
  item.text = Cut(f[4], kItemTextBytes);
  item.condition = Cut(f[5], kItemTextBytes);
  item.alternative = Cut(f[6], kItemTextBytes);
  item.bold = Lower(f[7]) == "bold";
  item.italic = Lower(f[8]) == "italic";
  item.underline = Lower(f[9]) == "underline";
  item.face = Cut(f[10], kItemFaceBytes);
  item.size = Measure(f[11]);
  item.transparent = Number(f[12]);
  item.background = ParseColor(f[13]);
  item.color = ParseColor(f[14]);
  item.reserved = ParseColor(f[15]);
  item.number = Number(f[16]);
  item.border = Number(f[17]);
  item.width = Measure(f[18]);
  item.format = Number(f[19]);
  return item;
}

void PrintFormLayout::Clear() {
  m_lines.clear();
  m_section.clear();
  m_file.clear();
  m_origin = {};
}

bool PrintFormLayout::Load(const std::filesystem::path& file, const std::string& section) {
  // Runs first, so a failed load leaves no lines behind. It also wipes m_file and m_section, so
  // neither argument may refer to this object's own members; FindSubform therefore loads into a
  // separate layout.
  Clear();
  std::vector<std::string> lines;
  if (!ReadLines(file, lines)) return false;
  const std::string wanted = Lower("[" + section + "]");
  std::size_t i = 0;
  while (i < lines.size() && Lower(lines[i]) != wanted) ++i;
  if (i == lines.size()) return false;
  ++i;
  FormRect origin;
  // The line after the heading is taken as the origin whatever word precedes "="; without "=" the
  // origin keeps its default, and the line is skipped either way.
  if (i < lines.size()) {
    const std::size_t eq = lines[i].find('=');
    if (eq != std::string::npos) {
      const Fields f(lines[i].substr(eq + 1));
      origin = {Measure(f[0]), Measure(f[1]), Measure(f[2]), Measure(f[3])};
    }
    ++i;
  }
  // Only an empty line or the end of the lines read ends a section; a heading right after an item
  // is kept as an item line.
  for (; i < lines.size() && !lines[i].empty(); ++i) m_lines.push_back(lines[i]);
  m_origin = origin;
  m_section = section;
  m_file = file;
  return true;
}

// A bad index leaves m_item as it was; an unknown word replaces it and still gives false.
bool PrintFormLayout::ParseItem(int index) {
  if (index < 0 || index >= GetItemCount()) return false;
  m_item = ParseLine(m_lines[static_cast<std::size_t>(index)]);
  return m_item.kind != kItemUnknown;
}

// The first subform whose section loads wins, and on false the outputs are untouched. The prefix
// test is case-sensitive, unlike KindOf. The size comes from the subform's origin line:
// 10,20,200,60 is 190 wide and 40 high.
bool PrintFormLayout::FindSubform(std::string& section, int& width, int& height) {
  for (int i = 0; i < GetItemCount(); ++i) {
    if (m_lines[static_cast<std::size_t>(i)].rfind("Subform", 0) != 0) continue;
    ParseItem(i);
    PrintFormLayout rows;
    if (!rows.Load(m_file, m_item.text)) continue;
    section = m_item.text;
    width = rows.Origin().right - rows.Origin().left;
    height = rows.Origin().bottom - rows.Origin().top;
    return true;
  }
  return false;
}

// Shifts by the origin's left and top only, then negates y: {10, 5, 60, 15} with an origin at
// 100,20 becomes {110, -25, 160, -35}.
FormRect PlaceRect(const FormRect& r, const FormRect& origin) {
  return {r.left + origin.left, -(r.top + origin.top), r.right + origin.left, -(r.bottom + origin.top)};
}

namespace {

std::vector<platform::print::PrintPoint> Outline(const FormRect& r) {
  return {{r.left, r.top}, {r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top}, {r.left, r.top}};
}

}  // namespace

void PrintFormLayout::DrawItem(platform::print::PrintDevice& dc, bool printing) const {
  const FormItem& it = m_item;
  if (it.kind == kItemUnknown) return;
  const FormRect r = PlaceRect(it.rect, m_origin);
  const bool transparent = it.transparent != 0;
  // Filled before anything else so that text and lines stay on top; frames, images and subforms
  // get this background too.
  if (!transparent) dc.FillRect(r.left, r.top, r.right, r.bottom, it.background);
  switch (it.kind) {
    case kItemStatic:
    case kItemEdit: {
      if (!it.text.empty()) {
        platform::print::FontSpec font;
        font.face = it.face;
        const int points = (it.size > 0 ? it.size : kDefaultPointSize) + (printing ? 0 : 6);
        // A point is 254/72 tenths of a millimetre, and the 36 rounds to nearest: 10 points give
        // 2576 / 72 = 35.
        font.height = (points * 254 + 36) / 72;  // tenths of a millimetre
        font.weight = it.bold ? 700 : 400;
        font.italic = it.italic;
        font.underline = it.underline;
        dc.SelectFont(font);
        dc.DrawText(it.text, r.left, r.top, r.right, r.bottom, static_cast<unsigned>(it.format), it.color,
                    it.background, transparent);
      }
      // `border` only switches the outline on; its thickness is `width`, and it is drawn even when
      // the text is empty.
      if (it.border > 0) dc.Polyline(Outline(r), it.width, it.color);
      break;
    }
    case kItemLine: dc.Polyline({{r.left, r.top}, {r.right, r.bottom}}, it.width, it.color); break;
    case kItemRect: dc.Polyline(Outline(r), it.width, it.color); break;
    case kItemVLine: dc.Polyline({{r.left, r.top}, {r.left, r.bottom}}, it.width, it.color); break;
    case kItemHLine: dc.Polyline({{r.left, r.top}, {r.right, r.top}}, it.width, it.color); break;
    default: break;  // frames, images and subforms draw nothing here
  }
}

}  // namespace account
