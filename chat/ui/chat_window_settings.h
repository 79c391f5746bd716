#pragma once
// The chat view's settings of its message window: a 5-pixel header strip,
// columns of 60 and 90 pixels (the third takes the rest), gaps of 2 across
// and 5 down, Verdana of em height 11, and a light grey line under each row.
#include "chat/ui/smiley_text_wnd.h"

inline void ApplyChatWindowSettings(ChatMessageWnd& window) {
  RichListCtrl& l = window.list();
  l.setMargins(0, 5);
  l.addColumn(60);
  l.addColumn(90);
  l.setGaps(2, 5);
  l.setFont(-11, 0, platform::gdi::FW_NORMAL, "Verdana");
  l.setSeparatorPen(0xDCDCDC, 1, platform::gdi::PS_SOLID);
}
