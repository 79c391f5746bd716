#pragma once
// A colour as stored in files and settings: 0x00BBGGRR (red in bits 0-7,
// green in bits 8-15, blue in bits 16-23).
#include <cstdint>

using COLORREF = std::uint32_t;
