#pragma once
// Messages inside the chat's windows.
//   kQuoteText     message window -> chat view: the quoted text, a
//                  std::string in the view-message envelope
//                  (data/tasks/view_messages.h), valid during the call.
//   kRightButton   message window -> chat view: a right click, lparam the
//                  point in the view's client coordinates (x low, y high).
// (Their numbers: platform/ui/program_messages.h.)
#include "platform/ui/program_messages.h"
#include "platform/ui/window_messages.h"

namespace chat_msg {

using platform::ui::UINT;

inline constexpr UINT kRightButton = 0x0204;
using platform::ui::msg::kQuoteText;

inline platform::ui::LPARAM PointParam(int x, int y) {
  return static_cast<platform::ui::LPARAM>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) | static_cast<std::uint32_t>(x & 0xFFFF));
}

}  // namespace chat_msg
