#pragma once
// The keyboard's way into the main window's menu bar, as on the desktop the
// program was made for: Alt pressed and released alone, or F10, puts the
// focus on the bar's first entry; the arrows go along the entries, Enter or
// Down opens one, Esc - or Alt or F10 again - gives the focus back to the
// window that had it. Alt held with another key (an accelerator, an
// entry's letter) or with the mouse (a drag) does not.
#include <QKeyCombination>

class QMenuBar;

namespace shell {

// Lets the bar take the keyboard that way whatever the program's style (a
// style that leaves it out is given it for this bar alone), and shows the
// entry the keyboard is on.
void EnableMenuBarKeys(QMenuBar* bar);
// F10: the bar takes the focus, or gives it back when it has it.
void ToggleMenuBarFocus(QMenuBar* bar);
bool IsMenuBarKey(QKeyCombination key);

}  // namespace shell
