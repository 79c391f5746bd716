#pragma once
// The "Wingdings" symbol font that indicator plots and the plot-symbol
// picker draw with. No such font exists here: each code 32..255 of it is a
// Unicode character of our own table, chosen among those DejaVu Sans has,
// and the Qt backend draws the face "Wingdings" in DejaVu Sans.
#include <string>

namespace platform::gdi {

inline constexpr const char* kSymbolFontFace = "Wingdings";
inline constexpr int SYMBOL_CHARSET = 2;

// The UTF-8 text that draws symbol `code` (32..255); empty for any other
// code.
std::string SymbolText(int code);
// The Unicode character of symbol `code`; 0 outside 32..255.
char32_t SymbolCharacter(int code);

}  // namespace platform::gdi
