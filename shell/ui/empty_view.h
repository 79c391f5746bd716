#pragma once
// CEmptyView: the view of a pane that shows nothing yet. A double click
// below its caption bar asks which view the pane should hold.
#include "shell/ui/velmora_view.h"

class CEmptyView : public CVelmoraView {
  Q_OBJECT
 public:
  explicit CEmptyView(QWidget* parent = nullptr);

  bool HasDataTask() const override { return false; }
  int GetViewType() const override { return 1; }
  std::string GetViewName() const override { return "Empty"; }
  std::string GetTitle() const override;
  ViewTaskKey GetTaskKey() const override { return {}; }
  void SaveXml(XML_Parser::Writer&) override {}

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};
