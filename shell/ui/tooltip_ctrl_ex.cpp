/*
 * Runs a tooltip as a small state machine around Follow. Mouse events and the setters for text,
 * rectangle and activity update the members and call Follow, which hides the tip, refreshes it or
 * starts m_initial. That timer leads to Show, which starts m_autopop, whose timeout leads to Hide.
 * Hide notes the time, and Follow uses it to choose the next delay. Tracking calls go to Show and
 * Hide directly.
 */
#include "shell/ui/tooltip_ctrl_ex.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/gdi/qt/qt_dc.h"

namespace {

// Room between the frame and the text inside the margin, as the system's
// tips leave it.
constexpr int kPadding = 3;

}  // namespace

class ToolTipCtrlEx::Window : public QWidget {
 public:
  explicit Window(ToolTipCtrlEx& tip, QWidget* owner)
      : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint), m_tip(tip) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // TipSize measures with this same font; a different one here would make the text overrun or
    // underfill the window.
    setFont(QToolTip::font());
    setObjectName("tooltip");
  }
  void SetText(const QString& text) {
    m_text = text;
    update();
  }
  const QString& TextShown() const { return m_text; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), platform::gdi::ToQColor(m_tip.m_bk));
    painter.setPen(platform::gdi::ToQColor(m_tip.m_text));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const platform::gdi::RECT& m = m_tip.m_margin;
    // The inset of frame, padding and margin on each side must match what TipSize adds, or the
    // text wraps differently from how it was measured.
    painter.drawText(rect().adjusted(1 + kPadding + m.left, 1 + kPadding + m.top, -1 - kPadding - m.right,
                                     -1 - kPadding - m.bottom),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
  }

 private:
  ToolTipCtrlEx& m_tip;
  QString m_text;
};

ToolTipCtrlEx::ToolTipCtrlEx(QWidget* owner) : m_owner(owner) {
  m_initial.setSingleShot(true);
  m_autopop.setSingleShot(true);
  connect(&m_initial, &QTimer::timeout, this, [this] {
    // The text and mouse point are read when the timer fires, so the tip appears 20 pixels below
    // the latest relayed position with the latest text.
    if (m_owner && m_mouseKnown) Show(m_owner->mapToGlobal(m_mouse) + QPoint(0, 20), m_tool);
  });
  connect(&m_autopop, &QTimer::timeout, this, [this] { Hide(); });
}

ToolTipCtrlEx::~ToolTipCtrlEx() { delete m_window; }

platform::gdi::COLORREF ToolTipCtrlEx::SetTipBkColor(platform::gdi::COLORREF color) {
  // update() only schedules a repaint, which runs later from the event loop and so already finds
  // the new colour.
  if (m_window) m_window->update();
  return std::exchange(m_bk, color);
}

platform::gdi::COLORREF ToolTipCtrlEx::SetTipTextColor(platform::gdi::COLORREF color) {
  if (m_window) m_window->update();
  return std::exchange(m_text, color);
}

int ToolTipCtrlEx::SetDelayTime(int kind, int ms) {
  if (kind <= 0 || kind > 3) return -1;
  return std::exchange(m_delays[static_cast<std::size_t>(kind)], ms);
}

int ToolTipCtrlEx::GetDelayTime(int kind) const {
  return kind <= 0 || kind > 3 ? -1 : m_delays[static_cast<std::size_t>(kind)];
}

platform::gdi::RECT ToolTipCtrlEx::SetMargin(const platform::gdi::RECT& margin) { return std::exchange(m_margin, margin); }

int ToolTipCtrlEx::SetMaxTipWidth(int width) { return std::exchange(m_maxWidth, width); }

void ToolTipCtrlEx::UpdateTipText(const QString& text) {
  m_tool = text;
  Follow();
}

void ToolTipCtrlEx::SetToolRect(const QRect& rect) {
  m_toolRect = rect;
  Follow();
}

void ToolTipCtrlEx::Activate(bool active) {
  m_active = active;
  Follow();
}

void ToolTipCtrlEx::RelayEvent(QEvent::Type type, const QPoint& at) {
  switch (type) {
    case QEvent::MouseMove:
      m_mouse = at;
      m_mouseKnown = true;
      Follow();
      return;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Leave:
      // After Leave the position no longer counts, so a later setter cannot start a tip. After a
      // press or wheel it still does, but only Hide runs here; the next move or setter starts the
      // delay again.
      m_mouseKnown = type != QEvent::Leave;
      m_mouse = at;
      Hide();
      return;
    default: return;
  }
}

void ToolTipCtrlEx::Follow() {
  const bool inside = m_active && m_owner && m_mouseKnown && !m_tool.isEmpty() && m_toolRect.contains(m_mouse);
  if (!inside) {
    if (!m_textShown.isEmpty() || m_initial.isActive()) Hide();
    return;
  }
  if (TipWindow()) {
    // Shown: it keeps its place and takes the tool's text as it changes.
    if (m_textShown != m_tool) Show(m_window->pos(), m_tool);
    return;
  }
  // Moves inside the rectangle do not restart the delay: it runs from the first one.
  if (m_initial.isActive()) return;
  // With the default delays, a tip hidden 300 ms ago comes back after 100 ms; one hidden 600 ms
  // ago waits the full 500.
  const bool justHidden = m_sinceHidden.isValid() && m_sinceHidden.elapsed() < m_delays[3];
  m_initial.start(justHidden ? m_delays[1] : m_delays[3]);
}

QSize ToolTipCtrlEx::TipSize(const QString& text) const {
  const QFontMetrics metrics(QToolTip::font());
  const int frame = 2 + 2 * kPadding;
  const int marginX = m_margin.left + m_margin.right, marginY = m_margin.top + m_margin.bottom;
  // Lines longer than the maximum width wrap at a blank (a word longer
  // than it stays whole).
  const int limit = m_maxWidth > 0 ? std::max(1, m_maxWidth - frame - marginX) : 1 << 20;
  // With a maximum width of 200 and no margins the text may take 192, as frame and padding use 8.
  // A measured box of 150 then gives a tip 158 wide.
  const QRect box = metrics.boundingRect(QRect(0, 0, limit, 1 << 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
  return {box.width() + frame + marginX, box.height() + frame + marginY};
}

void ToolTipCtrlEx::Show(const QPoint& global, const QString& text) {
  m_initial.stop();
  if (!m_window) m_window = new Window(*this, m_owner);
  m_textShown = text;
  m_window->SetText(text);
  const QSize size = TipSize(text);
  QPoint at = global;
  // Whole on the screen it falls on.
  if (const QScreen* screen = QGuiApplication::screenAt(global)) {
    const QRect area = screen->availableGeometry();
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires;
    // a tip wider than the screen starts at its left edge.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
  }
  m_window->setGeometry(QRect(at, size));
  m_window->show();
  m_window->raise();
  // A delay of zero or less starts no autopop timer.
  if (m_delays[2] > 0) m_autopop.start(m_delays[2]);
}

void ToolTipCtrlEx::Hide() {
  m_initial.stop();
  m_autopop.stop();
  // Only a tip that was really on screen sets the clock; cancelling a pending one does not earn
  // the short reshow delay.
  if (m_window && m_window->isVisible()) {
    m_window->hide();
    m_sinceHidden.start();
  }
  m_textShown.clear();
}

void ToolTipCtrlEx::DestroyWindow() {
  Hide();
  delete m_window;
  m_window = nullptr;
}

QWidget* ToolTipCtrlEx::TipWindow() const { return m_window && m_window->isVisible() ? m_window : nullptr; }

// Shows at m_position, so TrackPosition comes first. The rectangle and initial delay play no part,
// but Show still starts the autopop timer.
void ToolTipCtrlEx::TrackActivate(bool activate, const QString& text) {
  m_active = activate;
  if (activate)
    Show(m_position, text);
  else
    Hide();
}

void ToolTipCtrlEx::TrackPosition(int x, int y) {
  // The platform packs the point into two 16-bit words.
  m_position = QPoint(static_cast<std::int16_t>(x & 0xFFFF), static_cast<std::int16_t>(y & 0xFFFF));
  // The 16-bit casts above restore the sign for screens left of or above the primary one: 65516
  // becomes -20.
  if (TipWindow()) m_window->move(m_position);
}
