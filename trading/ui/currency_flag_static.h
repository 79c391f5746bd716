#pragma once
// The picture of one currency's flag beside the order window's instrument:
// one image of the flags strip (51 x 19 pixels each), or nothing for -1.
#include <QWidget>

#include "platform/qt/image_list.h"

class CurrencyFlagStatic : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 51;
  static constexpr int kHeight = 19;

  explicit CurrencyFlagStatic(QWidget* parent = nullptr);
  void SetIndex(int index);
  int Index() const { return m_index; }
  QSize sizeHint() const override { return QSize(kWidth, kHeight); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  platform::qt::KImageList m_images;
  int m_index = -1;
};
