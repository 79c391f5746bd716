#pragma once
// Window handles are plain integers, checked against a registry of live
// windows wherever a message is sent, so a handle of a closed window is
// harmless. 0 is no window.
#include <cstdint>

namespace platform::ui {

using WindowHandle = std::uint32_t;
inline constexpr WindowHandle kNoWindow = 0;

}  // namespace platform::ui
