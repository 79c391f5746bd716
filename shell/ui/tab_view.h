#pragma once
// CTabView: the strip of screen tabs under a screen's views, with the
// connection indicator and the help hint at its right end. A press selects
// a screen and starts a drag that moves it; a right press opens the screen
// menu; a double click on the indicator connects or disconnects.
#include <QWidget>
#include <functional>

#include "platform/gdi/dc.h"
#include "platform/qt/image_list.h"
#include "shell/core/screen_list.h"

class QMenu;

class CTabView : public QWidget {
  Q_OBJECT
 public:
  // Tab geometry.
  static constexpr int kLeft = 18, kTop = 3, kPitch = 96, kBottom = 23, kGap = 7;
  static constexpr int kHeight = 37;

  CTabView(shell::ScreenList& screens, QWidget* parent = nullptr);

  // The tab under a point's x, or -1.
  int TabFromPoint(QPoint point) const;
  // Where the indicator was drawn (or would have been) at the last paint.
  platform::gdi::RECT IndicatorRect() const { return m_indicator; }
  // Repaints the indicator and the help hint beside it, wherever the
  // indicator's new text puts them.
  void InvalidateIndicator();

  // The screen menu's commands (next, previous, switch, rename, load, save,
  // save as, remove, new) go here; the default serves those the screen list
  // can do by itself.
  void SetCommandHandler(std::function<void(int id)> handler) { m_command = std::move(handler); }
  // The main frame's connect/disconnect command.
  void SetConnectToggle(std::function<void()> toggle) { m_toggle = std::move(toggle); }
  // The program's one screen menu, built on first use.
  static QMenu* ScreenMenu();

  // Paints the strip on a device context of the drawing layer.
  void Paint(platform::gdi::Dc& dc);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  int DrawTab(platform::gdi::Dc& dc, int index, bool current);
  platform::gdi::RECT DrawIndicator(platform::gdi::Dc& dc, int tabsRight);
  void RunCommand(int id);

  shell::ScreenList& m_screens;
  QPoint m_dragStart;
  bool m_dragging = false;
  platform::qt::KImageList m_icons;
  platform::gdi::HFONT m_font;
  platform::gdi::RECT m_indicator;
  int m_tabsRight = 0;  // where the tabs ended at the last paint
  std::function<void(int)> m_command;
  std::function<void()> m_toggle;
};
