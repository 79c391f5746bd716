/*
 * Draws one picture from a masked strip of flags, chosen by index, and asks for a repaint only
 * when the index changes.
 */
#include "trading/ui/currency_flag_static.h"

#include <QPainter>

static void InitFlagImages() { Q_INIT_RESOURCE(images); }

CurrencyFlagStatic::CurrencyFlagStatic(QWidget* parent) : QWidget(parent) {
  InitFlagImages();
  m_images.CreateWithMaskBitmap(":/images/541.png", ":/images/542.png", kWidth, kHeight, platform::qt::ILC_MASK);
  setFixedSize(kWidth, kHeight);
}

void CurrencyFlagStatic::SetIndex(int index) {
  if (index == m_index) return;
  m_index = index;
  update();
}

void CurrencyFlagStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The button colour goes down first and shows wherever the mask cuts the flag away.
  painter.fillRect(rect(), palette().color(QPalette::Button));
  m_images.Draw(painter, 0, 0, m_index);
}
