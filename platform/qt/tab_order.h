#pragma once
// Tab moves through a dialog as its controls stand: top to bottom, and left
// to right along a row. Qt's focus chain is the order in which the controls
// were made, which says nothing of where the layouts put them (a check box
// made before the field above it is tabbed to first).
//
// The reading order: within one container (the window, a group box, a page
// of a sheet) the controls and the containers holding controls are read as
// units, row by row; two units lie on one row when they share at least half
// of the lower one's height, and then the left one comes first, otherwise
// the upper one. A unit that is a container is read whole before the next.
//
// Two more things a keyboard needs of a dialog go with it: Tab leaves a
// multi-line box as it leaves a line (a dialog's notes take no tab
// characters; Shift+Tab goes back) and a table as it leaves a list, and a dialog opens with the focus on
// its first field one can type in when the first stop is a read-only
// field (an order's number, an instrument's name) that takes no key. And a
// property sheet turns its pages on Ctrl+Tab and Ctrl+Shift+Tab from its
// buttons too, not only from within its pages.
#include <QRect>

class QObject;
class QWidget;

namespace platform::qt {

// Whether `first` comes before `second` on their container's page: on one
// row, the left one; otherwise the upper one. Both rectangles in the
// container's coordinates.
bool ReadsBefore(const QRect& first, const QRect& second);

// Puts the window's tab stops (the controls Tab can reach, shown or not yet)
// in reading order, as they stand now.
void OrderTabsAsLaidOut(QWidget& window);

// Whether a control shows a text that no key can change (a read-only
// line, spin box or multi-line box), and whether one can type into it. A
// read-only field that keys change all the same (an amount the arrow keys
// step) carries this property, true, and is no read-only field here.
inline constexpr char kTakesKeysReadOnly[] = "corvantTakesKeysReadOnly";
bool IsReadOnlyField(const QWidget& w);
bool IsTypingField(const QWidget& w);

// Lets Tab and Shift+Tab move on from every editable multi-line box of the
// window instead of writing a tab into it, and from every list or table
// instead of walking its cells.
void LetTabLeaveTextBoxes(QWidget& window);

// Where a window about to open puts the focus: the control that has it
// already, else the first stop of its chain; but when that is a read-only
// field, the first field of the chain one can type in (none: as it was).
// Null when the window has no stop.
QWidget* OpeningFocus(QWidget& window);

// From now on every dialog of the program gets its tabs in reading order
// when it is shown and again whenever a part of it appears later (another
// page of a sheet, a control shown after an answer), its multi-line boxes
// let Tab move on, Ctrl+Tab and Ctrl+Shift+Tab that no control of it uses
// turn its sheet's pages, and it opens with the focus OpeningFocus gives; Qt's own
// dialogs keep theirs. Deleting the object returned (the application owns
// it) stops it.
QObject* OrderDialogTabs();

}  // namespace platform::qt
