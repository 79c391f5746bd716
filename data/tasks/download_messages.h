#pragma once
// What the history download's HTTP client tells a chart window about the
// archive it fetches (sent, so the request is valid for the call only): the
// address when the server answered and again when the reading ended. The
// other download states are in view_messages.h.
#include <string>

#include "data/tasks/view_messages.h"

namespace view_msg {

using platform::ui::msg::kDownloadEnded;   // DownloadRequest; wparam: the bytes it received
using platform::ui::msg::kDownloadOpened;  // DownloadRequest: its address answered

// The archive download a history chart waits for: the address fetched
// (without any user name or password, as it may be shown).
struct DownloadRequest {
  std::string url;
};

}  // namespace view_msg
