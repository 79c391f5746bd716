#pragma once
// Small shared controls: the colour button with its popup, the hyperlink
// label, the coloured edit box, and the tooltip (tooltip_ctrl_ex.h).
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <array>
#include <functional>
#include <optional>

#include "platform/gdi/gdi_types.h"
#include "platform/ui/mouse_messages.h"
#include "shell/ui/tooltip_ctrl_ex.h"

using platform::gdi::COLORREF;

// The colour popup: a grid of colours and "Дополнительно..." for any colour
// (QColorDialog). Exec returns the chosen colour, nullopt when cancelled.
class ColorPopup : public QFrame {
  Q_OBJECT
 public:
  ColorPopup(COLORREF current, QWidget* parent);
  std::optional<COLORREF> Exec(const QPoint& at);
  // The colours of the grid, in order.
  static const std::array<COLORREF, 40>& Colors();
  // Chooses grid colour `index` (what a click on it does).
  void Choose(int index);
  void ChooseMore();

 protected:
  void keyPressEvent(class QKeyEvent* event) override;

 private:
  std::optional<COLORREF> m_chosen;
  COLORREF m_current;
  class QEventLoop* m_loop = nullptr;
};

class KColorPickBtn : public QPushButton {
  Q_OBJECT
 public:
  explicit KColorPickBtn(COLORREF color = 0, QWidget* parent = nullptr);
  void SetColor(COLORREF color);
  COLORREF Color() const { return m_color; }

  // How the popup is asked (tests and the probe script it).
  using PopupRunner = std::function<std::optional<COLORREF>(KColorPickBtn& button)>;
  void SetPopupRunner(PopupRunner runner) { m_runner = std::move(runner); }

 Q_SIGNALS:
  // After the user picked a colour (the platform's OnColorChanged).
  void ColorChanged(COLORREF color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnClicked();
  COLORREF m_color;
  PopupRunner m_runner;
};

// A label that opens its link (http and https only) when clicked: blue,
// red and underlined under the mouse, with the hand cursor on this control
// alone and the link as its tooltip.
class HyperlinkStatic : public QLabel {
  Q_OBJECT
 public:
  HyperlinkStatic(const QString& text, const std::string& link, QWidget* parent = nullptr);
  const std::string& Link() const { return m_link; }
  bool Hover() const { return m_hover; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Restyle();
  std::string m_link;
  bool m_hover = false;
};

// An edit box in its own text and background colours (black on 0xF7F0E7),
// multi-line, that passes a right click on to its owner window as
// WM_RBUTTONDOWN with the point in the owner's coordinates (the owner shows
// its menu; the box shows none of its own then).
class ColoredEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit ColoredEdit(QWidget* parent = nullptr);
  void SetColors(COLORREF text, COLORREF background);
  COLORREF TextColor() const { return m_text; }
  COLORREF BackgroundColor() const { return m_background; }
  // The window told of right clicks (0: none) and the widget whose
  // coordinates the point is given in (null: the box's own).
  void SetOwnerWindow(platform::ui::WindowHandle owner, QWidget* coordinates = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  COLORREF m_text = 0;
  COLORREF m_background = 0xF7F0E7;
  platform::ui::WindowHandle m_owner = 0;
  QPointer<QWidget> m_ownerWidget;
};
