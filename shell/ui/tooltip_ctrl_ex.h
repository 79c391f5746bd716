#pragma once
// The tooltip with the accessors the chart view uses: one tool (a
// rectangle of its owner window and the text shown for it) in a window of
// its own, drawn in the tooltip's colours, inside its margin, at most its
// maximum width wide (longer lines wrap). The owner relays its mouse events
// (RelayEvent): once the mouse has rested in the tool's rectangle for the
// initial delay the tip shows below the pointer (after the shorter reshow
// delay when a tip was shown a moment before), and it goes after the
// autopop delay, when the mouse leaves the rectangle, or at a button press.
// Delay kinds: 1 reshow, 2 autopop, 3 initial; any other kind gives -1 and
// changes nothing. A tracking tip (TrackActivate, TrackPosition) shows at a
// given screen point at once.
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>

#include "platform/gdi/gdi_types.h"

class ToolTipCtrlEx : public QObject {
  Q_OBJECT
 public:
  // The window whose tool the tip shows (may be null for a tracking tip).
  explicit ToolTipCtrlEx(QWidget* owner = nullptr);
  ~ToolTipCtrlEx() override;

  platform::gdi::COLORREF SetTipBkColor(platform::gdi::COLORREF color);
  platform::gdi::COLORREF SetTipTextColor(platform::gdi::COLORREF color);
  platform::gdi::COLORREF GetTipBkColor() const { return m_bk; }
  platform::gdi::COLORREF GetTipTextColor() const { return m_text; }
  int SetDelayTime(int kind, int ms);
  int GetDelayTime(int kind) const;
  platform::gdi::RECT GetMargin() const { return m_margin; }
  platform::gdi::RECT SetMargin(const platform::gdi::RECT& margin);
  // -1: no limit. Returns the previous width.
  int SetMaxTipWidth(int width);
  int GetMaxTipWidth() const { return m_maxWidth; }

  // The tool: its text and its rectangle (the owner's coordinates).
  void UpdateTipText(const QString& text);
  void SetToolRect(const QRect& rect);
  // An inactive tip never shows.
  void Activate(bool active);
  // A mouse event of the owner at a point of the owner's.
  void RelayEvent(QEvent::Type type, const QPoint& at);
  // The tip's window goes and is made again on its next showing (same tool,
  // same text): a window reparented to full screen and back needs a tip of
  // its own.
  void DestroyWindow();

  void TrackActivate(bool activate, const QString& text);
  void TrackPosition(int x, int y);
  bool Active() const { return m_active; }
  QPoint Position() const { return m_position; }

  // The tip's window while it shows, else null.
  QWidget* TipWindow() const;
  QString Text() const { return m_tool; }

 private:
  class Window;
  // Shows, keeps or hides the tip for where the mouse is now.
  void Follow();
  void Show(const QPoint& global, const QString& text);
  void Hide();
  QSize TipSize(const QString& text) const;

  QPointer<QWidget> m_owner;
  platform::gdi::COLORREF m_bk = 0xE1FFFF;  // the system's tooltip colours
  platform::gdi::COLORREF m_text = 0x000000;
  std::array<int, 4> m_delays{0, 100, 5000, 500};
  platform::gdi::RECT m_margin{};
  int m_maxWidth = -1;
  bool m_active = false;
  QString m_tool;
  QRect m_toolRect;
  QPoint m_mouse;
  bool m_mouseKnown = false;
  QString m_textShown;
  QPoint m_position;
  QTimer m_initial;
  QTimer m_autopop;
  QElapsedTimer m_sinceHidden;  // for the reshow delay
  Window* m_window = nullptr;    // owned; made on first showing
};
