#pragma once
// A grid whose rows grow to show the wrapped text of one column (the news
// headlines, the system messages): the wrap column takes the width the other
// columns leave, and each row is as many default cell heights high as its
// text needs lines.
#include "platform/grid/grid_ctrl.h"

class WordWrapGrid : public platform::grid::CGridCtrl {
  Q_OBJECT
 public:
  explicit WordWrapGrid(QWidget* parent = nullptr) : CGridCtrl(parent) {}

  virtual int GetWrapColumn() const = 0;
  // Total width in pixels of the columns other than the wrap column.
  virtual int GetOtherColumnsWidth() const = 0;

  // Lays the rows out for a client width; nothing when the wrap column would
  // be 10 pixels or narrower.
  void Relayout(int width);

 protected:
  void resizeEvent(QResizeEvent* event) override;
};
