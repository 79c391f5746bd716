#pragma once
// The toolbar buttons' pictures. Each command has its own picture from the
// Tango icon theme, built into the program (":/toolbar/ID.png"); the chart
// periods write their period over it. Like the toolbars' three image lists,
// an icon holds a normal, a hot (under the mouse) and a disabled form, the
// last two derived from the first.
#include <QIcon>
#include <QImage>
#include <QString>

namespace shell {

// The normal form of a command's picture, 16 x 16; a command without a
// picture of its own gets a tile with its tooltip's first letter.
QImage ToolbarPicture(int command, const QString& tooltip);
// Brighter, as a button under the mouse shows it.
QImage HotForm(const QImage& picture);
// Grey and faded, as a greyed button shows it; transparent stays transparent.
QImage DisabledForm(const QImage& picture);
// The three forms as one icon (normal, active, disabled).
QIcon ToolbarIcon(int command, const QString& tooltip);

}  // namespace shell
