/*
 * Works out from font metrics and the widget's style how much of a text a line edit or a tree cell
 * has room for. For a line edit the same style option serves both ways: from a text to the width
 * needed, and from the present width to the room for text. The edit's scroll position is derived
 * from its caret, not read from it. The widgets are only read, so a result holds for their font,
 * style and size at that moment.
 */
#include "platform/qt/shown_text.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTreeWidget>
#include <algorithm>

namespace platform::qt {

namespace {

// A line edit keeps this many pixels between its contents' edge and its text.
constexpr int kLineEditMargin = 2;

// QLineEdit keeps its own way of filling this option protected, so it is rebuilt here. Both the
// width and the room depend on it matching what the edit draws with.
QStyleOptionFrame FrameOption(const QLineEdit& edit) {
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.rect = edit.contentsRect();
  option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  if (edit.isReadOnly()) option.state |= QStyle::State_ReadOnly;
  option.features = QStyleOptionFrame::None;
  return option;
}

// The pixels the edit has for its text.
int TextRoom(const QLineEdit& edit) {
  const QStyleOptionFrame option = FrameOption(edit);
  const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
  const QMargins margins = edit.textMargins();
  return contents.width() - margins.left() - margins.right() - 2 * kLineEditMargin;
}

}  // namespace

int LineEditWidthFor(const QLineEdit& edit, const QString& text) {
  const QFontMetrics metrics = edit.fontMetrics();
  const QMargins margins = edit.textMargins();
  // One pixel more for the caret after the last character.
  const int w = metrics.horizontalAdvance(text) + 2 * kLineEditMargin + 1 + margins.left() + margins.right();
  const int h = metrics.height() + margins.top() + margins.bottom();
  const QStyleOptionFrame option = FrameOption(edit);
  // The style adds its frame and padding: a text of 50 pixels without text margins goes in as 55.
  // The height is passed for the style's sake and dropped from the result.
  return edit.style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, h), &edit).width();
}

QString ShownText(const QLineEdit& edit) {
  // The displayed text, so a password field yields its mask characters and not the password.
  const QString text = edit.displayText();
  const QFontMetrics metrics = edit.fontMetrics();
  const int room = TextRoom(edit);
  if (metrics.horizontalAdvance(text) <= room) return text;
  const int caret = std::clamp(edit.cursorPosition(), 0, static_cast<int>(text.size()));
  const int caretX = metrics.horizontalAdvance(text.left(caret));
  // The field scrolls only as far as its caret needs.
  const int scroll = caretX > room ? caretX - room + 1 : 0;
  // Only whole characters count. With 20 characters of 10 pixels, room 100 and the caret after the
  // 13th, scroll is 31: first becomes 4 and last 13, so nine characters remain between two
  // ellipses.
  int first = 0;
  while (first < text.size() && metrics.horizontalAdvance(text.left(first)) < scroll) ++first;
  int last = first;
  while (last < text.size() && metrics.horizontalAdvance(text.left(last + 1)) - scroll <= room) ++last;
  // The ellipses mark the cuts and are not measured, so the result may be wider than the field.
  return (first > 0 ? QStringLiteral("…") : QString()) + text.mid(first, last - first) +
         (last < text.size() ? QStringLiteral("…") : QString());
}

QString ShownCellText(const QTreeWidget& list, int row, int column) {
  const QTreeWidgetItem* item = list.topLevelItem(row);
  if (!item) return {};
  const QString text = item->text(column);
  // What the item's font leaves unset comes from the list's font.
  const QFontMetrics metrics(item->font(column).resolve(list.font()));
  const int room = list.header()->sectionSize(column) - kCellTextPadding;
  if (metrics.horizontalAdvance(text) <= room) return text;
  // A column narrower than the padding gives a negative room, which is raised to zero.
  return metrics.elidedText(text, Qt::ElideRight, std::max(room, 0));
}

}  // namespace platform::qt
