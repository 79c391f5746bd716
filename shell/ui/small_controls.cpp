/*
 * Lets the user pick a colour, open a link or edit coloured text in small Qt widgets. A click on
 * KColorPickBtn calls its runner, which by default opens a ColorPopup below the button and waits
 * in its Exec. The choice comes back as an optional, and an empty one leaves the button as it was.
 * HyperlinkStatic restyles itself from one hover flag as the mouse enters and leaves. ColoredEdit
 * puts its colours in its palette and passes right presses to an owner window once one is set.
 */
#include "shell/ui/small_controls.h"

#include <QColorDialog>
#include <QEnterEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/localized_text.h"
#include "platform/gdi/qt/qt_dc.h"
#include "platform/ui/open_url.h"
#include "resources/string_ids.h"

using platform::gdi::FromQColor;
using platform::gdi::ToQColor;

const std::array<COLORREF, 40>& ColorPopup::Colors() {
  static const std::array<COLORREF, 40> colors = {
      0x000000, 0x003399, 0x003333, 0x003300, 0x663300, 0x800000, 0x993333, 0x333333,
      0x000080, 0x0066FF, 0x008080, 0x008000, 0x808000, 0xFF0000, 0x996666, 0x808080,
      0x0000FF, 0x0099FF, 0x00CC99, 0x669933, 0xCCCC33, 0xFF6633, 0x800080, 0x999999,
      0xFF00FF, 0x00CCFF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFFCC00, 0x663399, 0xC0C0C0,
      0xCC99FF, 0x99CCFF, 0x99FFFF, 0xCCFFCC, 0xFFFFCC, 0xFFCC99, 0xFF99CC, 0xFFFFFF};
  return colors;
}

ColorPopup::ColorPopup(COLORREF current, QWidget* parent) : QFrame(parent, Qt::Popup), m_current(current) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* grid = new QGridLayout;
  grid->setSpacing(2);
  // The cells fill rows of eight: index 10 lands in row 1, column 2 (10 / 8 and 10 % 8). The bound
  // must match the size of Colors().
  for (int i = 0; i < 40; ++i) {
    auto* cell = new QToolButton(this);
    cell->setObjectName(QString("color%1").arg(i));
    cell->setFixedSize(18, 18);
    cell->setStyleSheet(QString("background-color: %1; border: 1px solid gray;").arg(ToQColor(Colors()[i]).name()));
    connect(cell, &QToolButton::clicked, this, [this, i] { Choose(i); });
    grid->addWidget(cell, i / 8, i % 8);
  }
  auto* more = new QPushButton(QString::fromStdString(RuResString(IDS_MORE_COLORS).GetText()), this);
  more->setObjectName("more");
  connect(more, &QPushButton::clicked, this, &ColorPopup::ChooseMore);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(more);
}

// An index outside 0..39 closes the popup without a choice. m_loop is null unless Exec is running,
// hence the test.
void ColorPopup::Choose(int index) {
  if (index >= 0 && index < 40) m_chosen = Colors()[index];
  close();
  if (m_loop) m_loop->quit();
}

// Runs inside Exec's processEvents call, so hiding the popup does not end Exec early: visibility
// is tested again after this returns, when m_chosen is already set. Cancelling the dialog gives an
// invalid colour and leaves m_chosen alone.
void ColorPopup::ChooseMore() {
  hide();
  const QColor c = QColorDialog::getColor(ToQColor(m_current), parentWidget());
  if (c.isValid()) m_chosen = FromQColor(c);
  if (m_loop) m_loop->quit();
}

void ColorPopup::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    if (m_loop) m_loop->quit();
    return;
  }
  QFrame::keyPressEvent(event);
}

std::optional<COLORREF> ColorPopup::Exec(const QPoint& at) {
  move(at);
  // Must come before the loop, which would otherwise end at once because it runs while the popup
  // is visible.
  show();
  QEventLoop loop;
  m_loop = &loop;
  // A click elsewhere hides the popup without a choice.
  while (isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
  m_loop = nullptr;
  return m_chosen;
}

KColorPickBtn::KColorPickBtn(COLORREF color, QWidget* parent) : QPushButton(parent), m_color(color) {
  // The popup lives on the stack for one question. Its corner is the button's bottom left in
  // screen coordinates, since a popup is a top-level window.
  m_runner = [](KColorPickBtn& button) {
    ColorPopup popup(button.Color(), &button);
    return popup.Exec(button.mapToGlobal(QPoint(0, button.height())));
  };
  connect(this, &QPushButton::clicked, this, &KColorPickBtn::OnClicked);
}

void KColorPickBtn::SetColor(COLORREF color) {
  m_color = color;
  update();
}

// The colour is stored before the signal goes out, so a slot that reads Color() gets the new one.
// SetColor called from code emits nothing.
void KColorPickBtn::OnClicked() {
  const auto chosen = m_runner ? m_runner(*this) : std::nullopt;
  if (!chosen) return;  // cancelled: the colour stays
  SetColor(*chosen);
  emit ColorChanged(*chosen);
}

void KColorPickBtn::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text.clear();
  style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
  const int arrow = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  QStyleOption down;
  down.initFrom(this);
  down.rect = QRect(width() - arrow, 0, arrow, height());
  style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &down, &painter, this);
  // Drawn last, over the button face. With a width of 60, a height of 24 and an arrow of 16, the
  // swatch is 38 by 18 and ends at x 41, three pixels before the arrow.
  painter.fillRect(QRect(3, 3, width() - arrow - 6, height() - 6), ToQColor(m_color));
}

HyperlinkStatic::HyperlinkStatic(const QString& text, const std::string& link, QWidget* parent)
    : QLabel(text, parent), m_link(link) {
  setCursor(Qt::PointingHandCursor);  // this control only
  setToolTip(QString::fromStdString(link));
  setMouseTracking(true);
  Restyle();
}

// Reads m_hover, so the enter and leave handlers set the flag before they call this.
void HyperlinkStatic::Restyle() {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, m_hover ? QColor(255, 0, 0) : QColor(0, 0, 255));
  setPalette(p);
  QFont f = font();
  f.setUnderline(m_hover);
  setFont(f);
}

void HyperlinkStatic::enterEvent(QEnterEvent* event) {
  m_hover = true;
  Restyle();
  QLabel::enterEvent(event);
}

void HyperlinkStatic::leaveEvent(QEvent* event) {
  m_hover = false;
  Restyle();
  QLabel::leaveEvent(event);
}

void HyperlinkStatic::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  platform::ui::OpenUrl(m_link);  // refuses anything but http and https
}

// The member initialisers have already set both colours when this body runs; the call carries them
// into the palette.
ColoredEdit::ColoredEdit(QWidget* parent) : QPlainTextEdit(parent) { SetColors(m_text, m_background); }

void ColoredEdit::SetOwnerWindow(platform::ui::WindowHandle owner, QWidget* coordinates) {
  m_owner = owner;
  m_ownerWidget = coordinates;
  // The owner's menu stands in for the box's own.
  setContextMenuPolicy(owner ? Qt::NoContextMenu : Qt::DefaultContextMenu);
}

void ColoredEdit::mousePressEvent(QMouseEvent* event) {
  QPlainTextEdit::mousePressEvent(event);
  if (event->button() != Qt::RightButton || !m_owner) return;
  const QPoint at = event->position().toPoint();
  // The event's point is relative to the viewport, so it goes through screen coordinates to the
  // owner's widget. If that widget has been destroyed, the QPointer is null and the box's own
  // point is sent.
  const QPoint p = m_ownerWidget ? m_ownerWidget->mapFromGlobal(viewport()->mapToGlobal(at)) : at;
  platform::ui::PostMessage(m_owner, platform::ui::WM_RBUTTONDOWN, platform::ui::MK_RBUTTON,
                            platform::ui::MakePointLParam(p.x(), p.y()));
}

void ColoredEdit::SetColors(COLORREF text, COLORREF background) {
  m_text = text;
  m_background = background;
  QPalette p = palette();
  p.setColor(QPalette::Text, ToQColor(text));
  p.setColor(QPalette::Base, ToQColor(background));
  setPalette(p);
}
