#pragma once
// What the terminal's harness prints of the main window (CORVANT_DUMP_UI):
// one line per fact, read through the frame's and the views' public
// accessors after the run.
//   title TEXT                      the frame's title
//   indicator TEXT                  the connection indicator
//   menu POS ID TEXT                each top-level menu (ID 0 for a popup)
//   item ID TEXT enabled|disabled   each popup's items, states updated first
//   toolbar RESOURCE ID...          each toolbar's buttons (0 a separator)
//   accel KEYS ID                   each key of the frame
//   rates INSTR BID ASK TIME        each row of a rates board on the screen
//   trade ID INSTR VOLUME PRICE PL  each trade of an open-trades view there
//   chart REFID BARS PAINTER | CAPTION   each chart on the screen
//   chat ROOM rows=R users=NICKS shown=0|1   each chat on the screen,
//   chat-row TIME NICK TEXT         then each row of its message window
//   active VIEW                     the screen's active view (its name)
//   focus VIEW CLASS                the view and window with the focus
//   window CLASS TITLE              each visible top-level window
#include <string>

class CMainFrame;
class CVelmoraView;

namespace ui_dump {

std::string DumpFrame(CMainFrame& frame);
// The lines of one view (empty for a view the dump does not describe).
std::string DumpView(const CVelmoraView& view);

}  // namespace ui_dump
