#pragma once
// The recording format of drawing calls: one line per call, the GDI name
// and its arguments in order; integers in decimal, colours "#rrggbb", texts
// in double quotes (\" and \\ escaped, \n for a line break). A selected
// object is written with its attributes:
//   SelectPen STYLE WIDTH #rrggbb
//   SelectBrush STYLE #rrggbb
//   SelectFont HEIGHT WIDTH WEIGHT ITALIC UNDERLINE "FACE"
//   SelectClipRgn LEFT TOP RIGHT BOTTOM   (no arguments: no clip)
// The same lines can be replayed onto any device context, so a recording
// is also a drawing script. Blank lines and lines starting with '#' are
// skipped by the replay.
#include <string>
#include <string_view>

#include "platform/gdi/dc.h"

namespace platform::gdi {

std::string FormatColor(COLORREF color);

class ScriptLine {
 public:
  explicit ScriptLine(std::string_view name) : m_line(name) {}
  ScriptLine& Int(long long value);
  ScriptLine& Color(COLORREF color);
  ScriptLine& Text(std::string_view text);
  const std::string& str() const { return m_line; }

 private:
  std::string m_line;
};

// The line that selecting the object writes.
std::string SelectLine(const GdiObject& object);

// Replays a script line by line. On a line it cannot read it stops and
// returns false with "line N: reason" in error.
bool ReplayScript(std::string_view script, Dc& dc, std::string* error = nullptr);

}  // namespace platform::gdi
