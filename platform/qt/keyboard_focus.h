#pragma once
// A window the trader turns to at once (the connecting window, whose Esc
// ends the connection rounds) takes the keys as it is shown. Asking the
// window manager to activate it is not enough: a manager that prevents
// focus stealing may leave the keys where they were, and a key pressed
// then goes nowhere until a click. On X11 the window therefore also sets
// the input focus on itself once it is mapped, as a click would have.

class QWidget;

namespace platform::qt {

// Raises and activates the top-level window, then (on X11) sets the input
// focus on it as soon as it is on screen. Call after show().
void TakeKeyboardFocus(QWidget& window);

}  // namespace platform::qt
