#pragma once
// The terminal's harness steered by keys and mouse (CORVANT_STEPS): steps
// "MS:STEP" separated by ";", each run MS ms after the start-up on the
// window the user would be using then (a dialog open over the main window,
// the full-screen view, else the main window):
//   key KEYS              a key press and release (QKeySequence text:
//                         "Esc", "Ctrl+Ins", "+" ...) to the focused widget
//   type TEXT             each character of TEXT typed into it
//   click X Y             a left click at X,Y of that window (its own pixels)
//   dclick X Y            a double click there
//   rclick X Y            a right click there
//   drag X1 Y1 X2 Y2      a left press at X1,Y1, a move and a release at X2,Y2
//   command ID            the focused view's command ID (as its menu sends)
//   shot FILE             a PNG of that window
//   dump FILE             the UI dump of the main window (as CORVANT_DUMP_UI)
#include <string>

class CMainFrame;

namespace input_steps {

// Schedules the steps of `steps` on the frame's event loop.
void Schedule(CMainFrame& frame, const std::string& steps);

}  // namespace input_steps
