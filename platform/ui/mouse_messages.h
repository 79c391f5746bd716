#pragma once
// Mouse messages that one of our windows posts to another (a list or an
// edit box tells its owner of a right click): the message, its button flag
// and the point packed as a mouse message's lparam.
#include <cstdint>

#include "platform/ui/window_messages.h"

namespace platform::ui {

inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
// The right-button flag of a mouse message's wparam.
inline constexpr WPARAM MK_RBUTTON = 0x0002;

// x in the low word, y in the high word, each a signed 16-bit value.
constexpr LPARAM MakePointLParam(int x, int y) {
  return static_cast<LPARAM>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) |
                             static_cast<std::uint16_t>(x));
}
constexpr int PointX(LPARAM lparam) { return static_cast<std::int16_t>(lparam & 0xFFFF); }
constexpr int PointY(LPARAM lparam) { return static_cast<std::int16_t>((lparam >> 16) & 0xFFFF); }

}  // namespace platform::ui
