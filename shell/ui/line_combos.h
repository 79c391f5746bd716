#pragma once
// LineStyleCombo and LineWidthCombo: drop-down lists that show a sample
// line per item (styles solid, dash, dot, dash-dot; widths 1 to 4).
#include <QComboBox>

#include "platform/gdi/dc.h"

enum class LineComboKind { kStyle, kWidth };

// Draws item `item` of a line combo into `rect`: a selected item on 0xC00000
// with a white pen in the current selection's style or width, the others on
// white with a black pen of their own; the line runs through the middle
// from 2 pixels in from the left to 2 pixels in from the right.
void DrawLineComboItem(platform::gdi::Dc& dc, const platform::gdi::RECT& rect, LineComboKind kind, int item,
                       bool selected, int current);

class LineCombo : public QComboBox {
  Q_OBJECT
 public:
  LineCombo(LineComboKind kind, QWidget* parent = nullptr);
  LineComboKind Kind() const { return m_kind; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LineComboKind m_kind;
};

class LineStyleCombo : public LineCombo {
  Q_OBJECT
 public:
  explicit LineStyleCombo(QWidget* parent = nullptr) : LineCombo(LineComboKind::kStyle, parent) {}
};

class LineWidthCombo : public LineCombo {
  Q_OBJECT
 public:
  explicit LineWidthCombo(QWidget* parent = nullptr) : LineCombo(LineComboKind::kWidth, parent) {}
};
