/*
 * Keeps the built-in schemes in one table, made on first use and then shared for the rest of the
 * run. Lookups by name hand out copies, and the two default schemes are each looked up once and
 * kept. The colour arithmetic at the end works channel by channel and uses none of this state.
 */
#include "chart/color_scheme.h"

using platform::gdi::RGB;

namespace {

// Position decides meaning: the n-th colour lands at Index n. The index is not checked, so a list
// may hold at most Count colours; a shorter one would leave the rest at zero, which is black.
Gpp_ColorScheme Make(std::initializer_list<platform::gdi::COLORREF> colors) {
  Gpp_ColorScheme s;
  int i = 0;
  for (auto c : colors) s[i++] = c;
  return s;
}

}  // namespace

const std::vector<Gpp_ColorSchemePreset>& Gpp_ColorSchemePresets() {
  // Each row must follow the Index order. In "Standard" the seventh colour, RGB(252, 172, 1), is
  // the Chart pen and the ninth, the same value, is CandleDown.
  static const std::vector<Gpp_ColorSchemePreset> presets = {
      {"Black&White", Make({RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0),
                            RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0)})},
      {"White&Red", Make({RGB(255, 255, 255), RGB(139, 0, 0), RGB(255, 228, 225), RGB(255, 132, 132), RGB(111, 0, 0),
                          RGB(139, 0, 0), RGB(255, 0, 0), RGB(255, 255, 255), RGB(165, 42, 0)})},
      {"Nostalgy", Make({RGB(255, 255, 255), RGB(0, 0, 0), RGB(192, 192, 192), RGB(0, 0, 255), RGB(0, 0, 0),
                         RGB(0, 0, 255), RGB(0, 0, 0), RGB(255, 255, 255), RGB(192, 192, 192)})},
      {"Vintage", Make({RGB(250, 254, 254), RGB(0, 90, 90), RGB(201, 233, 233), RGB(124, 201, 201), RGB(61, 94, 97),
                        RGB(79, 183, 183), RGB(26, 157, 145), RGB(237, 252, 252), RGB(37, 218, 200)})},
      {"Modern", Make({RGB(255, 255, 243), RGB(50, 50, 50), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 0),
                       RGB(210, 118, 104), RGB(146, 4, 4), RGB(255, 255, 255), RGB(146, 4, 4)})},
      {"Standard", Make({RGB(255, 255, 255), RGB(128, 128, 128), RGB(204, 204, 204), RGB(128, 128, 128), RGB(51, 51, 51),
                         RGB(128, 162, 189), RGB(252, 172, 1), RGB(255, 255, 255), RGB(252, 172, 1)})},
      {"Quenta", Make({RGB(255, 255, 225), RGB(125, 158, 192), RGB(181, 181, 219), RGB(181, 181, 219), RGB(0, 0, 50),
                       RGB(155, 155, 206), RGB(150, 40, 0), RGB(216, 225, 235), RGB(211, 254, 211)})},
      {"Pellix", Make({RGB(242, 242, 242), RGB(128, 128, 128), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 255),
                       RGB(154, 154, 182), RGB(191, 96, 0), RGB(233, 233, 233), RGB(255, 173, 91)})},
      {"MetaTrader 4", Make({RGB(0, 0, 0), RGB(192, 192, 192), RGB(119, 136, 153), RGB(119, 136, 153), RGB(255, 255, 255),
                             RGB(172, 182, 191), RGB(255, 255, 0), RGB(0, 0, 0), RGB(255, 255, 255)})},
      {"Omega Trade Station", Make({RGB(0, 0, 0), RGB(255, 0, 0), RGB(121, 121, 121), RGB(121, 121, 121), RGB(255, 255, 255),
                                    RGB(60, 179, 113), RGB(0, 255, 0), RGB(0, 255, 0), RGB(255, 0, 0)})},
  };
  return presets;
}

std::optional<Gpp_ColorScheme> Gpp_FindPresetScheme(std::string_view name) {
  // Exact, case-sensitive comparison; the first match wins.
  for (const auto& p : Gpp_ColorSchemePresets())
    if (p.name == name) return p.scheme;
  return std::nullopt;
}

const Gpp_ColorScheme& Gpp_ColorScheme::standard() {
  // Dereferenced without a test, so the table must keep an entry with exactly this name; the same
  // holds for "Black&White" below.
  static const Gpp_ColorScheme s = *Gpp_FindPresetScheme("Standard");
  return s;
}

const Gpp_ColorScheme& Gpp_ColorScheme::blackAndWhite() {
  static const Gpp_ColorScheme s = *Gpp_FindPresetScheme("Black&White");
  return s;
}

platform::gdi::COLORREF lightenRGB(platform::gdi::COLORREF color, double fr, double fg, double fb) {
  // With c = 100 and f = 0.5, 155 x 0.5 = 77.5 is cut to 77, giving 177. Factor 0 keeps the
  // channel and 1 makes it 255. Above 1 the mask wraps instead of clamping: f = 2 gives 410, which
  // becomes 154.
  const auto channel = [](int c, double f) { return (c + static_cast<int>((255 - c) * f)) & 0xFF; };
  return RGB(channel(platform::gdi::GetRValue(color), fr), channel(platform::gdi::GetGValue(color), fg),
             channel(platform::gdi::GetBValue(color), fb));
}

platform::gdi::COLORREF Gpp_BlendColour(platform::gdi::COLORREF a, platform::gdi::COLORREF b, double t) {
  namespace g = platform::gdi;
  // Written as a negated range test so that a NaN, which fails both comparisons, also returns a.
  if (!(t >= 0 && t <= 1)) return a;
  // The cut comes after the sum, so results round down in both directions: 10 to 20 at 0.25 gives
  // 12, and 200 to 101 at 0.5 gives 150. With t in 0..1 the result stays between x and y and fits
  // a byte.
  auto mix = [t](int x, int y) { return static_cast<std::uint8_t>(static_cast<int>(x + t * (y - x))); };
  return g::RGB(mix(g::GetRValue(a), g::GetRValue(b)), mix(g::GetGValue(a), g::GetGValue(b)),
                mix(g::GetBValue(a), g::GetBValue(b)));
}
