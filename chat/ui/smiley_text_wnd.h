#pragma once
// SmileyTextWnd: a scrolling window that shows rows of texts and animated
// smileys through a RichListCtrl, with its own copies of the 60 pictures
// and a 10 ms animation timer. Rows are drawn into the list's off-screen
// surface, which is copied to the window; the window never erases. A timer
// tick redraws only the shown pictures that moved on to another frame. The
// timer runs only while the window is shown: a hidden chat (another screen,
// a closed picker) would otherwise wake the program a hundred times a
// second for nothing; its pictures go on from the frame they stood at.
//
// ChatMessageWnd is the chat view's message window: a 5-pixel strip of
// column headers whose borders can be dragged, cell selection, keys, scroll
// bar and wheel; a double click quotes the selected cell (and those right
// of it) to the view with WM_USER+228, a right click goes to the view as
// WM_RBUTTONDOWN in the view's coordinates.
#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QTimer>
#include <memory>
#include <string>

#include "chat/core/smiley_text_content.h"
#include "platform/gdi/qt/qt_dc.h"
#include "platform/ui/window_handle.h"

class SmileyTextWnd : public QAbstractScrollArea, public RichListOwner {
  Q_OBJECT
 public:
  SmileyTextWnd(QWidget* parent, COLORREF pictureBackground, COLORREF selectionBackground);
  ~SmileyTextWnd() override;

  // Copies the pictures, registers the codes and starts the timer (once
  // the window is shown, when it is not yet).
  virtual bool createContents();
  int addRow() { return m_content.addRow(); }
  void addPlainText(int column, const std::string& text, COLORREF colour) { m_content.addPlainText(column, text, colour); }
  void addText(int column, const std::string& text, COLORREF colour) { m_content.addText(column, text, colour); }
  void clearRows();
  // After a batch of rows: scroll range, layout, top or end.
  void finishRows(bool scrollToTop);
  void relayout();

  RichListCtrl& list() { return m_content.list(); }
  SmileyTextContent& content() { return m_content; }
  // One tick of the animation timer (tests call it directly).
  void onTimer();
  // Whether the animation timer runs.
  bool animationRunning() const { return m_timer.isActive(); }

  void invalidateRect(const platform::gdi::RECT& rect, bool erase) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void scrollContentsBy(int, int) override {}
  // The list changed position or content: the next paint draws it again.
  void changed();
  // The scroll bar follows the list's top row; the window is painted again.
  void syncScroll();
  // Draws the list (and whatever a derived window adds) into the viewport.
  virtual void paintList(QPainter& painter, const QRect& exposed);

  // Of the finest screen's pixel ratio: the list and its pictures are made
  // for it (a screen of a coarser one takes them scaled down).
  platform::gdi::QImageDc m_reference{1, 1, qGuiApp->devicePixelRatio()};
  SmileyTextContent m_content;
  QTimer m_timer;
  bool m_needsRender = true;
  bool m_animating = false;
  bool m_created = false;  // createContents has run: the timer may run
};

class ChatMessageWnd : public SmileyTextWnd {
  Q_OBJECT
 public:
  // `view`: the chat view's window, which gets quotes and right clicks;
  // `viewWidget` converts a point into its coordinates (may be null).
  ChatMessageWnd(QWidget* parent, platform::ui::WindowHandle view, QWidget* viewWidget);

  std::string selectedText() const { return m_content.list().selectedText(); }
  // The quoted text of the selected cell.
  std::string quoteText() const;

 protected:
  void paintList(QPainter& painter, const QRect& exposed) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // The defined column whose right border is within 2 pixels of x in the
  // header strip, or -1.
  int borderAt(int x, int y) const;

  platform::ui::WindowHandle m_view;
  QWidget* m_viewWidget;
  bool m_dragging = false;
  int m_dragColumn = -1;
  int m_dragStartX = 0;
};
