#pragma once
// What a one-line field or a list cell shows of its text, and how wide it
// must be to show it whole: for sizing fields and columns to their texts,
// and for dumps that report what the user sees rather than what is stored.
#include <QString>

class QLineEdit;
class QTreeWidget;

namespace platform::qt {

// The width `edit` needs to show `text` whole, frame and margins included.
int LineEditWidthFor(const QLineEdit& edit, const QString& text);

// The part of the edit's text it shows: all of it when it fits; else, as
// the field scrolls to keep its caret in view, from the start (the caret at
// the start) or up to the caret, with "…" where the text is cut.
QString ShownText(const QLineEdit& edit);

// Pixels around a list cell's text (the item views' margins on both sides).
inline constexpr int kCellTextPadding = 6;

// The cell's text as the column shows it: whole when it fits, else cut
// with "…" at its end.
QString ShownCellText(const QTreeWidget& list, int row, int column);

}  // namespace platform::qt
