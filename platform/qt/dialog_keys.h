#pragma once
// Enter in a dialog presses the push button that has the focus, as the
// desktop the program was made for does: Tab to «Отменить ордер» and Enter
// cancels the order, it does not apply the fields through the default
// button. A field keeps Enter for the default button.
//
// Our dialogs keep their buttons from becoming the default when focused
// (Qt's auto-default), so that Enter in a field never presses a button that
// merely comes next in the chain; this fills the one road that took away.

class QObject;

namespace platform::qt {

// From now on Enter on a focused push button of any dialog presses it once.
// The application owns the object returned; deleting it stops it.
QObject* PressFocusedButtonsOnEnter();

}  // namespace platform::qt
