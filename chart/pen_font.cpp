/*
 * Keeps a text label's font as plain fields plus a GDI handle derived from them, and moves the
 * fields to and from XML. The handle is a cache: create() builds it from the present field values,
 * and assignment and loading drop it, because it would otherwise still show the old look. The
 * fields are public, so code that sets one directly has to drop the handle itself. The two pens
 * are mutable state shared by the whole process.
 */
#include "chart/pen_font.h"

#include <cmath>

#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/gdi/dc.h"

namespace g = platform::gdi;

Gpp_Pen Gpp_LastLinePen(0, 1, g::RGB(255, 0, 0));
Gpp_Pen Gpp_LastLevelPen(0, 1, g::RGB(255, 0, 0));

Gpp_Font::Gpp_Font(g::COLORREF c, double s, std::string f, std::int32_t align, double a, bool i, bool u, bool so, bool b)
    : colour(c), size(s), face(std::move(f)), angle(a), italic(i), underline(u), strikeOut(so), bold(b), alignment(align) {}

Gpp_Font::Gpp_Font(const Gpp_Font& o)
    : colour(o.colour),
      size(o.size),
      face(o.face),
      angle(o.angle),
      italic(o.italic),
      underline(o.underline),
      strikeOut(o.strikeOut),
      bold(o.bold),
      alignment(o.alignment),
      resolution(o.resolution) {}

Gpp_Font& Gpp_Font::operator=(const Gpp_Font& o) {
  // Assigning a font to itself changes no field, so the handle may stay.
  if (this != &o) {
    colour = o.colour, size = o.size, face = o.face, angle = o.angle;
    italic = o.italic, underline = o.underline, strikeOut = o.strikeOut, bold = o.bold;
    alignment = o.alignment, resolution = o.resolution;
    m_handle.reset();
  }
  return *this;
}

void Gpp_Font::writeXml(XML_Parser::Writer& w) const {
  w.WriteTextElement("font", face);
  w.WriteDoubleElement("angle", angle);
  w.WriteDoubleElement("size", size);
  w.WriteIntElement("alignment", alignment);
  w.WriteIntElement("isItalic", italic);
  w.WriteIntElement("isUnderline", underline);
  w.WriteIntElement("isStrikeOut", strikeOut);
  w.WriteIntElement("isBold", bold);
  w.WriteIntElement("color", static_cast<int>(colour));
  w.WriteDoubleElement("resolution", resolution);
}

void Gpp_Font::readXml(const XML_Parser::Tag* e) {
  m_handle.reset();
  if (!e) {
    *this = Gpp_Font();
    return;
  }
  face = e->GetChildText("font", "");
  angle = e->GetDouble("angle", 0);
  size = e->GetDouble("size", 0);
  alignment = e->GetInt("alignment", 0);
  italic = e->GetInt("isItalic", 0);
  underline = e->GetInt("isUnderline", 0);
  strikeOut = e->GetInt("isStrikeOut", 0);
  bold = e->GetInt("isBold", 0);
  colour = static_cast<g::COLORREF>(e->GetInt("color", 0));
  resolution = e->GetInt("resolution", 0);
}

int Gpp_Font::escapement() const {
  // Truncates to whole degrees before the factor of ten: 0.8 radians is 45.8 degrees, which
  // becomes 45 and then 450.
  const int degrees = static_cast<int>(angle * 360.0 / (2 * 3.14159265358979));
  return degrees * 10;
}

const g::HFONT& Gpp_Font::create() {
  g::LogFont f;
  // A size beyond what an int holds is no font anyone can see.
  f.height = std::isfinite(size) && std::fabs(size) < 1e6 ? static_cast<int>(size) : 0;
  f.width = 0;
  // GDI's compatible graphics mode expects both angles to be equal.
  f.escapement = f.orientation = escapement();
  f.weight = bold ? g::FW_BOLD : g::FW_NORMAL;
  f.italic = italic != 0;
  f.underline = underline != 0;
  f.strikeOut = strikeOut != 0;
  f.charSet = g::RUSSIAN_CHARSET;
  f.face = face;
  m_handle = g::CreateFontIndirect(f);
  return m_handle;
}

// Without dropHandle the old handle stays in place and keeps the former size until create() runs
// again.
double Gpp_Font::scale(double factor, bool dropHandle) {
  size *= factor;
  if (dropHandle) m_handle.reset();
  return size;
}

double Gpp_Font::grow(double delta, bool dropHandle) {
  size += delta;
  if (dropHandle) m_handle.reset();
  return size;
}

void Gpp_Font::adaptToDevice(const g::Dc& dc) {
  const double device = dc.GetDeviceCaps(g::VERTRES);
  // A size of 12 set at 1080 rows becomes 24 at 2160. The first call finds 0 and only records the
  // device.
  if (resolution != 0 && resolution != device) scale(device / resolution, true);
  resolution = device;
}
