#pragma once
// The font of a text label, and the two process-wide pens every new line
// and every new Fibonacci object's levels start with.
#include <cstdint>
#include <string>

#include "chart/graph_element.h"
#include "platform/gdi/gdi_types.h"

namespace platform::gdi {
class Dc;
}

// Solid, 1 pixel, pure red at start; the confirmed sheet of a vertical,
// horizontal or custom line copies its pen here. Never saved.
extern Gpp_Pen Gpp_LastLinePen;
// The same for the levels of the Fibonacci objects.
extern Gpp_Pen Gpp_LastLevelPen;

// A text label's font. It makes its GDI font lazily; the size follows the
// height of the screen it was last drawn on, so a label keeps its apparent
// size on a screen of another height.
class Gpp_Font {
 public:
  // GDI text alignments a font is drawn with.
  static constexpr std::int32_t kLeft = 0;
  static constexpr std::int32_t kRight = 2;
  static constexpr std::int32_t kCentre = 6;

  Gpp_Font() = default;
  Gpp_Font(platform::gdi::COLORREF colour, double size, std::string face, std::int32_t alignment, double angle,
           bool italic, bool underline, bool strikeOut, bool bold);
  // Every field but the handle: a copy makes its own.
  Gpp_Font(const Gpp_Font& other);
  Gpp_Font& operator=(const Gpp_Font& other);

  // Children "font" (face), "angle", "size", "alignment", "isItalic",
  // "isUnderline", "isStrikeOut", "isBold", "color", "resolution".
  void writeXml(XML_Parser::Writer& writer) const;
  // Missing children give 0 or empty; the resolution is read as an
  // integer. A missing element gives a default font.
  void readXml(const XML_Parser::Tag* element);

  const platform::gdi::HFONT& handle() const { return m_handle; }
  // A new handle: height = size truncated, escapement = whole degrees of
  // the angle x 10, bold 700, Russian character set.
  const platform::gdi::HFONT& create();
  void deleteHandle() { m_handle.reset(); }
  double scale(double factor, bool dropHandle);
  double grow(double delta, bool dropHandle);
  // Scales by the device's VERTRES over the resolution last adapted to
  // (never for 0), then remembers the device's.
  void adaptToDevice(const platform::gdi::Dc& dc);
  // The escapement the angle gives: whole degrees, times 10.
  int escapement() const;

  platform::gdi::COLORREF colour = platform::gdi::RGB(255, 0, 0);
  double size = 0;
  std::string face;
  double angle = 0;  // radians, counter-clockwise
  std::int32_t italic = 0;
  std::int32_t underline = 0;
  std::int32_t strikeOut = 0;
  std::int32_t bold = 0;
  std::int32_t alignment = kLeft;
  double resolution = 0;  // VERTRES of the device last adapted to; 0 never

 private:
  platform::gdi::HFONT m_handle;
};
