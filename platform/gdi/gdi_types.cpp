/*
 * Implements the value helpers and object factories of the drawing layer. The factories wrap a
 * logical description in a shared handle to a const object, so a pen or font is changed by making
 * a new one and selecting that. GetStockObject keeps one handle per id, and the As functions turn
 * a general handle back into a typed one.
 */
#include "platform/gdi/gdi_types.h"

#include <algorithm>
#include <cmath>

namespace platform::gdi {

RECT RECT::normalized() const {
  return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// Rectangles that do not meet give an empty one, never a negative size: 0..10 and 20..30 give left
// 20 and right 10, and right is then raised to 20.
RECT RECT::intersected(const RECT& o) const {
  RECT r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

int RoundPixel(double v) {
  constexpr double kLimit = 1073741824.0;  // 2^30
  // Tested before the clamp, because NaN fails every comparison and would pass through it to the
  // cast.
  if (std::isnan(v)) return 0;
  v = std::clamp(v, -kLimit, kLimit);
  // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
  return static_cast<int>(std::floor(v + 0.5));
}

COLORREF ApplyRop2(int rop, COLORREF s, COLORREF d) {
  COLORREF r = s;
  switch (rop) {
    case R2_BLACK: r = 0; break;
    case R2_NOTMERGEPEN: r = ~(d | s); break;
    case R2_MASKNOTPEN: r = d & ~s; break;
    case R2_NOTCOPYPEN: r = ~s; break;
    case R2_MASKPENNOT: r = s & ~d; break;
    case R2_NOT: r = ~d; break;
    case R2_XORPEN: r = d ^ s; break;
    case R2_NOTMASKPEN: r = ~(d & s); break;
    case R2_MASKPEN: r = d & s; break;
    case R2_NOTXORPEN: r = ~(d ^ s); break;
    case R2_NOP: r = d; break;
    case R2_MERGENOTPEN: r = d | ~s; break;
    case R2_MERGEPENNOT: r = s | ~d; break;
    case R2_MERGEPEN: r = d | s; break;
    case R2_WHITE: r = 0xFFFFFF; break;
    default: r = s; break;  // R2_COPYPEN and anything unknown
  }
  // The complements set the top byte as well; R2_NOT on black gives 0xFFFFFFFF, cut here to
  // 0xFFFFFF, so no result equals CLR_INVALID.
  return r & 0xFFFFFF;
}

// 8 points at 96 dpi is 10.67, rounded to 11 and returned as -11.
int PointsToHeight(double points, int dpi) { return -static_cast<int>(std::lround(points * dpi / 72.0)); }

HPEN CreatePen(int style, int width, COLORREF color) {
  // A negative width becomes 0, and the colour's top byte is dropped.
  return std::make_shared<const Pen>(LogPen{style, std::max(width, 0), color & 0xFFFFFF});
}

HBRUSH CreateSolidBrush(COLORREF color) { return CreateBrushIndirect({BS_SOLID, color & 0xFFFFFF}); }

// Stores the description as given; only CreateSolidBrush masks the colour first.
HBRUSH CreateBrushIndirect(const LogBrush& log) { return std::make_shared<const Brush>(log); }

HFONT CreateFontIndirect(const LogFont& log) { return std::make_shared<const Font>(log); }

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return std::make_shared<const Region>(RECT{left, top, right, bottom});
}

HGDIOBJ GetStockObject(int id) {
  // Indexed directly by stock id, so the order must follow the constants WHITE_BRUSH (0) to
  // NULL_PEN (8). Built on the first call and kept, so repeated calls return handles that compare
  // equal.
  static const HGDIOBJ objects[] = {
      CreateSolidBrush(RGB(255, 255, 255)),  // WHITE_BRUSH
      CreateSolidBrush(RGB(192, 192, 192)),  // LTGRAY_BRUSH
      CreateSolidBrush(RGB(128, 128, 128)),  // GRAY_BRUSH
      CreateSolidBrush(RGB(64, 64, 64)),     // DKGRAY_BRUSH
      CreateSolidBrush(RGB(0, 0, 0)),        // BLACK_BRUSH
      CreateBrushIndirect({BS_NULL, 0}),     // NULL_BRUSH
      CreatePen(PS_SOLID, 1, RGB(255, 255, 255)),
      CreatePen(PS_SOLID, 1, RGB(0, 0, 0)),
      CreatePen(PS_NULL, 1, 0),
  };
  static const HGDIOBJ systemFont = CreateFontIndirect({16, 7, 0, 0, FW_BOLD, false, false, false, RUSSIAN_CHARSET, "System"});
  static const HGDIOBJ guiFont =
      CreateFontIndirect({PointsToHeight(8), 0, 0, 0, FW_NORMAL, false, false, false, RUSSIAN_CHARSET, "MS Shell Dlg"});
  if (id >= 0 && id <= NULL_PEN) return objects[id];
  if (id == SYSTEM_FONT) return systemFont;
  if (id == DEFAULT_GUI_FONT) return guiFont;
  return nullptr;
}

// The kind is checked before the static cast; a null handle gives null. The result shares
// ownership with o.
HPEN AsPen(const HGDIOBJ& o) {
  return o && o->kind() == GdiObject::Kind::Pen ? std::static_pointer_cast<const Pen>(o) : nullptr;
}
HBRUSH AsBrush(const HGDIOBJ& o) {
  return o && o->kind() == GdiObject::Kind::Brush ? std::static_pointer_cast<const Brush>(o) : nullptr;
}
HFONT AsFont(const HGDIOBJ& o) {
  return o && o->kind() == GdiObject::Kind::Font ? std::static_pointer_cast<const Font>(o) : nullptr;
}

}  // namespace platform::gdi
