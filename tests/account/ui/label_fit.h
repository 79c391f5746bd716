#pragma once
// Whether a label shows all of its wrapped text, for the dialogs whose
// texts wrap to a width the window does not grow by itself.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

namespace account_test {

inline ::testing::AssertionResult ShowsWhole(const QLabel& label) {
  const QRect room = label.contentsRect();
  const QRect need =
      QFontMetrics(label.font()).boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, label.text());
  if (need.height() <= room.height() && need.width() <= room.width()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the text needs " << need.width() << "x" << need.height() << ", the label has "
                                       << room.width() << "x" << room.height();
}

}  // namespace account_test
