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

// From now on every dialog of the program gets its tabs in reading order
// when it is shown and again whenever a part of it appears later (another
// page of a sheet, a control shown after an answer); Qt's own dialogs keep
// theirs. Deleting the object returned (the application owns it) stops it.
QObject* OrderDialogTabs();

}  // namespace platform::qt
