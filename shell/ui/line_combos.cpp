/*
 * Draws the sample lines for the rows of the drop-down list and for the closed field. The delegate
 * and paintEvent both go through PaintItem, which has DrawLineComboItem render into an off-screen
 * image and then copies that to the widget. The row number selects the pen, so the order of the
 * rows carries meaning.
 */
#include "shell/ui/line_combos.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include "platform/gdi/qt/qt_dc.h"

namespace gdi = platform::gdi;

void DrawLineComboItem(gdi::Dc& dc, const gdi::RECT& rect, LineComboKind kind, int item, bool selected,
                       int current) {
  const int shown = selected ? current : item;  // the selection's look, as the platform drew it
  // The row number serves directly as the pen style, so the rows must follow the numbering of the
  // PS_ constants; for widths, row 3 gives 4.
  const int style = kind == LineComboKind::kStyle ? shown : gdi::PS_SOLID;
  const int width = kind == LineComboKind::kWidth ? shown + 1 : 1;
  const gdi::COLORREF fill = selected ? 0xC00000 : gdi::RGB(255, 255, 255);
  const gdi::COLORREF ink = selected ? gdi::RGB(255, 255, 255) : gdi::RGB(0, 0, 0);
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(fill);
  dc.FillRect(rect, brush);
  const gdi::HPEN pen = gdi::CreatePen(style, width, ink);
  const gdi::HPEN old = dc.SelectObject(pen);
  const int y = (rect.top + rect.bottom) / 2;
  dc.MoveTo(rect.left + 2, y);
  dc.LineTo(rect.right - 2, y);
  dc.SelectObject(old);
}

namespace {

// Paints one item through the drawing layer onto the item's rectangle.
void PaintItem(QPainter& painter, const QRect& r, LineComboKind kind, int item, bool selected, int current) {
  if (r.width() <= 0 || r.height() <= 0) return;
  // The image starts at 0,0 whatever the item's position, and takes the device's pixel ratio so
  // that lines stay sharp on scaled screens.
  gdi::QImageDc dc(r.width(), r.height(), painter.device()->devicePixelRatioF());
  DrawLineComboItem(dc, gdi::RECT{0, 0, r.width(), r.height()}, kind, item, selected, current);
  painter.drawImage(r.topLeft(), dc.image());
}

class LineDelegate : public QStyledItemDelegate {
 public:
  LineDelegate(LineCombo* combo) : QStyledItemDelegate(combo), m_combo(combo) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    // A selected row passes itself as current, so the highlight keeps that row's own sample
    // instead of showing the combo's choice.
    PaintItem(*painter, option.rect, m_combo->Kind(), index.row(), selected,
              selected ? index.row() : m_combo->currentIndex());
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {80, 16}; }

 private:
  LineCombo* m_combo;
};

}  // namespace

LineCombo::LineCombo(LineComboKind kind, QWidget* parent) : QComboBox(parent), m_kind(kind) {
  for (int i = 0; i < 4; ++i) addItem(QString(), i);  // the item data is the style or the width index
  setItemDelegate(new LineDelegate(this));
}

void LineCombo::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.currentText.clear();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // With no current item only the frame appears; keyboard focus gives the field the selected
  // colours.
  if (currentIndex() >= 0) PaintItem(painter, field, m_kind, currentIndex(), hasFocus(), currentIndex());
}
