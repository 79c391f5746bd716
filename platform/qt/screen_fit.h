#pragma once
// Dialogs that fit the screen they open on. A dialog laid out for a screen
// of 1280 pixels is wider than the 640 a high-density screen of that size
// has at twice the scale, and one placed by hand (at the mouse, beside a
// control) may reach past an edge: its controls are then out of reach.

class QObject;
class QWidget;

namespace platform::qt {

// The window, frame and all, placed inside the free area of its screen
// (without the panels): made smaller when it is larger, as far as its
// layout allows, and when even that is too large its contents scroll
// inside it; then moved in from the edges it reaches past.
void FitToScreen(QWidget& window);

// From now on every dialog is fitted to its screen when it is shown and
// once more when the window manager has framed it; deleting the object
// returned (the application owns it) stops it.
QObject* FitDialogsToScreens();

}  // namespace platform::qt
