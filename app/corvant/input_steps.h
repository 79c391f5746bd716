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
//
// Steps are handled in turn, as a keyboard's keys and a mouse's clicks are:
// one whose time comes while an earlier one is still being handled (the
// program waits for the server inside it, with only timers and paints
// running) waits until that one has ended, so a dump after a key shows
// what the key did. Inside a modal window's own loop the next steps run:
// they are what answers it.
#include <functional>
#include <string>

class CMainFrame;
class QObject;

namespace input_steps {

// Schedules the steps of `steps` on the frame's event loop.
void Schedule(CMainFrame& frame, const std::string& steps);

// Runs `action` `ms` ms from now, in turn with the steps (and with the
// other actions given here); nothing when `context` is gone by then.
void ScheduleInTurn(int ms, QObject* context, std::function<void()> action);

}  // namespace input_steps
