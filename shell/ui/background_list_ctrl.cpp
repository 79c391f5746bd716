#include "shell/ui/background_list_ctrl.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

BackgroundListCtrl::BackgroundListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setAllColumnsShowFocus(true);  // the highlight runs to the client edge
  setSelectionMode(QAbstractItemView::SingleSelection);
}

platform::gdi::COLORREF BackgroundListCtrl::TextColorOf(int column, int image) const {
  platform::gdi::COLORREF color = m_text;
  if (auto it = m_columnColors.find(column); it != m_columnColors.end()) color = it->second;
  if (auto it = m_imageColors.find(image); it != m_imageColors.end()) color = it->second;
  return color;
}

void BackgroundListCtrl::Notify(platform::ui::UINT message) {
  if (m_owner) platform::ui::PostMessage(m_owner, message, 0, 0);
}

void BackgroundListCtrl::keyPressEvent(QKeyEvent* event) {
  const bool keypad = event->modifiers() & Qt::KeypadModifier;
  if (event->key() == Qt::Key_Left) {
    // Left is a Down press here.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, event->modifiers() & ~Qt::KeypadModifier);
    keyPressEvent(&down);
    return;
  }
  QTreeWidget::keyPressEvent(event);
  switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down:
      Notify(kItemChanged);
      break;
    case Qt::Key_Plus:
      if (keypad) Notify(kKeypadPlus);
      break;
    case Qt::Key_Minus:
      if (keypad) Notify(kKeypadMinus);
      break;
    default:
      break;
  }
}

void BackgroundListCtrl::mousePressEvent(QMouseEvent* event) {
  QTreeWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex hit = indexAt(event->position().toPoint());
  if (!hit.isValid()) return;
  m_lastClicked = hit.row();
  setCurrentIndex(hit);
  scrollTo(hit);
  Notify(kItemChanged);
}
