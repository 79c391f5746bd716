#pragma once
// Puts a plain text on the system clipboard on behalf of a window.
#include <string>

#include "platform/ui/window_handle.h"

class ClipboardWriter {
 public:
  explicit ClipboardWriter(platform::ui::WindowHandle owner) : m_owner(owner) {}
  // False when there is no clipboard to write to (no GUI application).
  bool SetText(const std::string& text);

 private:
  platform::ui::WindowHandle m_owner;
};
