/*
 * Paints a white pane with just its caption and the caption's line, and turns a left double click
 * below the caption into the kAssignView command.
 */
#include "shell/ui/empty_view.h"

#include <QMouseEvent>
#include <QPainter>

#include "shell/core/window_titles.h"

CEmptyView::CEmptyView(QWidget* parent) : CVelmoraView(parent) {
  // Unlike the data views it lets its background be erased (window colour).
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
}

std::string CEmptyView::GetTitle() const { return GetEmptyWindowTitle(); }

void CEmptyView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawCaption(painter);
  DrawCaptionLine(painter);
}

void CEmptyView::mouseDoubleClickEvent(QMouseEvent* event) {
  // A click at exactly kCaptionHeight still counts as the caption and goes to the base class.
  if (event->button() == Qt::LeftButton && event->position().y() > kCaptionHeight) {
    OnCommand(view_cmd::kAssignView);
    return;
  }
  CVelmoraView::mouseDoubleClickEvent(event);
}
