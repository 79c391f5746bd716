#pragma once
// Dialogs as wide as their titles: the window manager cuts a title that
// does not fit the frame ("Выбрать со… жание окна"), and a narrow dialog's
// layout does not care. The width is the title in a bold title-bar font
// with the room the frame's icon and buttons take.
#include <QString>

class QObject;
class QWidget;

namespace platform::qt {

// The frame's icon, its buttons (minimise, maximise, close) and paddings.
inline constexpr int kTitleBarChrome = 120;

// The width a window needs for its title to show whole.
int WidthForTitle(const QString& title);

// Widens the window (and its minimum) to WidthForTitle of its title.
void FitToTitle(QWidget& window);

// From now on every dialog is fitted to its title when it is shown or its
// title changes while it is shown; deleting the object returned (the
// application owns it) stops it.
QObject* FitDialogsToTitles();

}  // namespace platform::qt
