#pragma once
// The nine colours a chart is painted with, and the built-in schemes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi_types.h"

struct Gpp_ColorScheme {
  // The colours in their stored order (the colour page's buttons and the
  // XML elements follow it).
  enum Index {
    Background,           // fills the canvas
    Frame,                // cell frames and ruler ticks
    Grid,                 // ordinary grid lines (dotted)
    GridSeparator,        // major grid lines (dotted)
    RulerText,            // ruler texts
    RulerTextBackGround,  // date boxes of the time ruler
    Chart,                // the chart pen
    CandleUp,             // bodies of rising candles
    CandleDown,           // bodies of falling candles
    Count
  };
  platform::gdi::COLORREF colors[Count] = {};

  platform::gdi::COLORREF& operator[](int i) { return colors[i]; }
  platform::gdi::COLORREF operator[](int i) const { return colors[i]; }
  bool operator==(const Gpp_ColorScheme&) const = default;

  // The default wherever no scheme is given.
  static const Gpp_ColorScheme& standard();
  // The scheme of printing.
  static const Gpp_ColorScheme& blackAndWhite();
};

struct Gpp_ColorSchemePreset {
  std::string name;
  Gpp_ColorScheme scheme;
};

// The ten built-in schemes, in their table order.
const std::vector<Gpp_ColorSchemePreset>& Gpp_ColorSchemePresets();
std::optional<Gpp_ColorScheme> Gpp_FindPresetScheme(std::string_view name);

// Moves each channel c toward white: c + trunc((255 - c) x factor), kept to
// 8 bits.
platform::gdi::COLORREF lightenRGB(platform::gdi::COLORREF color, double fr, double fg, double fb);
inline platform::gdi::COLORREF lighten(platform::gdi::COLORREF color, double f) { return lightenRGB(color, f, f, f); }

// Each of red, green and blue at a + t(b - a), truncated; a itself when t
// lies outside 0..1.
platform::gdi::COLORREF Gpp_BlendColour(platform::gdi::COLORREF a, platform::gdi::COLORREF b, double t);
