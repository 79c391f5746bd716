#pragma once
// The bank forms' print templates (".prx"): named sections of element
// lines, each a kind word and twenty comma-separated fields. A layout loads
// one section and parses one element at a time into its element record, as
// the print job walks the page. Coordinates are tenths of a millimetre with
// y growing downwards, as the template writes them.
#include <filesystem>
#include <string>
#include <vector>

namespace platform::print {
class PrintDevice;
}

namespace account {

enum FormItemKind {
  kItemUnknown = -1,
  kItemStatic = 0,
  kItemEdit = 1,
  kItemLine = 2,
  kItemRect = 3,
  kItemFrame = 4,
  kItemImage = 5,
  kItemVLine = 8,
  kItemHLine = 9,
  kItemSubform = 10,
};

struct FormRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const FormRect&) const = default;
};

// One element line, parsed; texts are UTF-8, cut to what the record holds
// (63 windows-1251 bytes, the face 64).
struct FormItem {
  int kind = kItemUnknown;
  FormRect rect;
  std::string text;         // an Edit's field name, a Subform's section, an Image's picture
  std::string condition;    // a name the print job may test
  std::string alternative;  // replaces the text when the condition holds
  bool bold = false, italic = false, underline = false;
  std::string face = "Arial";
  int size = 8;           // points
  int transparent = -1;   // non-zero: transparent background
  unsigned background = 0xFFFFFF;  // red + green x 256 + blue x 65536
  unsigned color = 0;              // text, line and border colour
  unsigned reserved = 0;
  int number = 0;
  int border = 0;  // above 0: an outline around a text
  int width = 0;   // pen width, tenths of a millimetre
  int format = 16;  // text drawing flags (word break 16, centre 1, right 2, vertical centre 4, single line 32)
};

inline constexpr std::size_t kItemTextBytes = 63;
inline constexpr std::size_t kItemFaceBytes = 64;
// A font size of 0 takes this one.
inline constexpr int kDefaultPointSize = 8;
// Positions, lengths, font and pen sizes of a template line are held to
// this either way (ten metres in tenths of a millimetre, far beyond any
// page), so that what the layout and the print job compute from them
// (origins added, rows stacked, a font's height from its points) stays
// within an int, whatever number the file holds.
inline constexpr int kMaxFormMeasure = 100000;

// An element's rectangle in drawing coordinates: moved by the origin,
// top and bottom negated (y up).
FormRect PlaceRect(const FormRect& rect, const FormRect& origin);

class PrintFormLayout {
 public:
  void Clear();
  // False, and the layout empty, when the file cannot be read or has no
  // such section; true also for a section without elements.
  bool Load(const std::filesystem::path& file, const std::string& section);
  int GetItemCount() const { return static_cast<int>(m_lines.size()); }
  // False for an index outside the lines (the element unchanged);
  // otherwise whether the parsed element's kind is known.
  bool ParseItem(int index);
  // Draws the element at the section's origin when its kind is known, on a
  // device set to tenths of a millimetre with y up. `printing`: fonts at
  // their size (on the screen 6 points larger).
  void DrawItem(platform::print::PrintDevice& dc, bool printing = true) const;
  // The first "Subform" line whose section loads from the same file: its
  // section name and that section's size. The element stays that line.
  bool FindSubform(std::string& section, int& width, int& height);

  const FormItem& Item() const { return m_item; }
  FormItem& Item() { return m_item; }
  const FormRect& Origin() const { return m_origin; }
  void SetOrigin(const FormRect& origin) { m_origin = origin; }
  const std::string& SectionName() const { return m_section; }
  const std::filesystem::path& FilePath() const { return m_file; }
  const std::vector<std::string>& Lines() const { return m_lines; }

  // One element line parsed on its own (for tests and the probe).
  static FormItem ParseLine(const std::string& line);
  // A colour field: two hexadecimal digits each of red, green, blue.
  static unsigned ParseColor(const std::string& field);

 private:
  FormItem m_item;
  std::string m_section;
  std::filesystem::path m_file;
  FormRect m_origin;
  std::vector<std::string> m_lines;  // UTF-8
};

}  // namespace account
