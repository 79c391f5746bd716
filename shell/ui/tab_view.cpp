/*
 * Draws the strip of screen tabs with the connection indicator and help hint, and turns mouse
 * input into calls on the shared screen list. Paint works from left to right: the tabs give their
 * right edge, the indicator is fitted beside it, and the hint goes into what room is left. It also
 * records that edge and the indicator's rectangle, which InvalidateIndicator and the double click
 * rely on later. Tab drags run from press through move to release under one flag, while menu
 * choices go through RunCommand.
 */
#include "shell/ui/tab_view.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "foundation/localized_text.h"
#include "platform/gdi/qt/qt_dc.h"
#include "shell/core/connection_indicator.h"

namespace gdi = platform::gdi;

// Q_INIT_RESOURCE must be expanded outside any namespace, so it has its own function up here. The
// constructor calls it before loading the icons from the resources.
static void InitImages() { Q_INIT_RESOURCE(images); }

namespace {

// The XP colours of the strip.
constexpr gdi::COLORREF kStripBk = gdi::RGB(236, 233, 216);
constexpr gdi::COLORREF kOtherTab = gdi::RGB(233, 229, 202);
constexpr gdi::COLORREF kCurrentTab = gdi::RGB(249, 247, 226);
constexpr gdi::COLORREF kText = gdi::RGB(102, 102, 102);
constexpr gdi::COLORREF kIndicatorBk = gdi::RGB(225, 222, 205);
constexpr gdi::COLORREF kHighlight = gdi::RGB(218, 215, 200);
constexpr gdi::COLORREF kCurrentOutline = gdi::RGB(172, 169, 154);
constexpr gdi::COLORREF kOtherOutline = gdi::RGB(198, 193, 174);
constexpr gdi::COLORREF kIndicatorEdge = gdi::RGB(198, 193, 174);

gdi::HPEN Pen(gdi::COLORREF c) { return gdi::CreatePen(gdi::PS_SOLID, 1, c); }

// The list must hold at least one point, as the first is read without a test.
void Poly(gdi::Dc& dc, std::initializer_list<gdi::POINT> points) {
  auto it = points.begin();
  dc.MoveTo(it->x, it->y);
  for (++it; it != points.end(); ++it) dc.LineTo(it->x, it->y);
}

// A name wider than its tab: as much of it as fits before "…", cut between
// whole characters.
std::string CutToFit(gdi::Dc& dc, const std::string& name, int width) {
  static const std::string kEllipsis = "\u2026";
  std::size_t end = name.size();
  while (end > 0) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the start of a character. For two
    // Cyrillic letters, four bytes, end goes from 4 past 3 to 2, which keeps the first letter
    // whole.
    do --end;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80);
    std::string cut = name.substr(0, end) + kEllipsis;
    if (dc.GetTextExtent(cut).cx <= width) return cut;
  }
  // Returned even when the ellipsis itself is wider than the tab, and for an empty name.
  return kEllipsis;
}

}  // namespace

// The screen list is held by reference and must outlive the view. WA_OpaquePaintEvent tells Qt not
// to erase the background first, which relies on Paint filling the whole strip.
CTabView::CTabView(shell::ScreenList& screens, QWidget* parent) : QWidget(parent), m_screens(screens) {
  InitImages();
  m_icons.CreateWithMaskBitmap(":/images/539.png", ":/images/540.png", 15, 14, 0);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumHeight(kHeight);
}

// The y is ignored, and the gap after a tab belongs to that tab: x 110 gives 92 / 96 = 0, though
// tab 0 is drawn up to 107. An x of 120 gives tab 1.
int CTabView::TabFromPoint(QPoint point) const {
  const int tab = (point.x() - kLeft) / kPitch;  // truncates toward zero: the left margin is tab 0's
  return tab >= 0 && tab < m_screens.Count() ? tab : -1;
}

void CTabView::InvalidateIndicator() {
  // The indicator grows and shrinks leftwards with its text, and the help
  // hint moves with its left edge: everything right of the tabs is theirs.
  update(QRect(m_tabsRight, 0, width() - m_tabsRight, height()));
}

// The texts are looked up once, on the first call. The part after the tab character is shown as a
// shortcut but binds no key. The id stored in the action's data is what RunCommand receives.
QMenu* CTabView::ScreenMenu() {
  static QMenu* menu = [] {
    auto* m = new QMenu;
    auto add = [m](int id, const std::string& text, const char* key = "") {
      QAction* a = m->addAction(QString::fromStdString(text) + QString::fromLatin1(key));
      a->setData(id);
    };
    add(32771, LocalizedText("&Следующий экран", "&Next Screen"), "\tCtrl+PageDown");
    add(32772, LocalizedText("&Предыдущий экран", "&Previous Screen"), "\tCtrl+PageUp");
    add(32971, LocalizedText("Пе&реключить экран", "S&witch Screen"), "\tCtrl+Tab");
    m->addSeparator();
    add(102, LocalizedText("Переи&меновать...", "&Rename..."));
    m->addSeparator();
    add(103, LocalizedText("&Загрузить...", "&Load..."));
    add(104, LocalizedText("Со&хранить", "&Save"), "\tCtrl+S");
    add(105, LocalizedText("Сохранить &как...", "Save &As..."));
    m->addSeparator();
    add(106, LocalizedText("&Удалить", "Re&move"));
    add(107, LocalizedText("&Новый", "Add Ne&w"));
    return m;
  }();
  return menu;
}

void CTabView::RunCommand(int id) {
  // A handler takes over every command, and the update below is then skipped, so repainting is
  // left to it.
  if (m_command) return m_command(id);
  switch (id) {
    case 32771: m_screens.NextScreen(); break;
    case 32772: m_screens.PrevScreen(); break;
    case 32971: m_screens.PreviousScreen(); break;
    case 106: m_screens.DeleteScreen(m_screens.Current()); break;
    default: break;  // the others need the application
  }
  update();
}

// Tab 1 spans 18 + 96 = 114 to 114 + 96 - 7 = 203. The outline runs along kTop across the whole
// strip but leaves out this tab's own top edge.
int CTabView::DrawTab(gdi::Dc& dc, int index, bool current) {
  const int left = kLeft + kPitch * index, right = left + kPitch - kGap;
  const int clientRight = dc.width();
  dc.FillRect({left, kTop, right, kBottom}, gdi::CreateSolidBrush(current ? kCurrentTab : kOtherTab));
  dc.SelectObject(Pen(current ? kCurrentOutline : kOtherOutline));
  Poly(dc, {{0, kTop}, {left, kTop}, {left, kBottom}});
  Poly(dc, {{left + 1, kBottom}, {right, kBottom}});
  Poly(dc, {{right, kBottom - 1}, {right, kTop}, {clientRight, kTop}});
  if (current) {
    dc.SelectObject(Pen(kHighlight));
    Poly(dc, {{0, 0}, {clientRight, 0}});
    Poly(dc, {{left + 1, kBottom + 1}, {right, kBottom + 1}});
    Poly(dc, {{right, kBottom}, {right + 1, kBottom}, {right + 1, kTop + 1}, {clientRight, kTop + 1}});
  }
  const shell::ScreenItem* screen = m_screens.At(index);
  const std::string name = screen ? screen->Name() : std::string();
  gdi::RECT text{left + 1, 6, right, kBottom};
  unsigned format = gdi::DT_BOTTOM;
  // A name that fits is centred; a longer one shows where it was cut.
  const bool fits = dc.GetTextExtent(name).cx <= right - left;
  if (fits) format |= gdi::DT_CENTER;
  // The cut name gets 88 pixels, one less than the tab's 89, because the text rectangle starts at
  // left + 1.
  dc.DrawText(fits ? name : CutToFit(dc, name, right - left - 1), text, format);
  return right;
}

gdi::RECT CTabView::DrawIndicator(gdi::Dc& dc, int tabsRight) {
  const bool connected = shell::ConnectedShown();  // a flag: a paint never waits for a connection
  std::string text = shell::ShownIndicatorText();
  // The time of the next attempt goes with it where it fits beside the
  // tabs; where it does not, the indicator still shows.
  if (dc.width() - 9 - dc.GetTextExtent(text).cx - 36 <= tabsRight) text = shell::IndicatorText(connected);
  // Measured again, as the text may just have been swapped for the shorter one. The 36 extra
  // pixels are 24 before the text for the icon and 12 after it: at width 600 with a text of 100,
  // the box runs from 455 to 591 and the text starts at 479.
  const int w = dc.GetTextExtent(text).cx;
  gdi::RECT r;
  r.right = dc.width() - 9;
  r.left = r.right - w - 36;
  r.top = 9;
  r.bottom = r.top + 16;
  m_indicator = r;
  if (tabsRight < r.left) {
    dc.FillRect(r, gdi::CreateSolidBrush(kIndicatorBk));
    if (m_icons.IsValid()) m_icons.Draw(dc, r.left + 3, r.top + (16 - m_icons.Height()) / 2, connected ? 0 : 1);
    gdi::RECT t{r.left + 24, r.top, r.right, r.bottom};
    dc.DrawText(text, t, gdi::DT_VCENTER);
    dc.SelectObject(Pen(gdi::RGB(255, 255, 255)));
    Poly(dc, {{r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top - 1}});
    dc.SelectObject(Pen(kIndicatorEdge));
    Poly(dc, {{r.left - 1, r.bottom}, {r.left - 1, r.top - 1}, {r.right + 1, r.top - 1}});
  }
  return {r.left + 24, r.top, r.right, r.bottom};
}

void CTabView::Paint(gdi::Dc& dc) {
  const int saved = dc.SaveDC();
  // The font is made once and kept. It has to be selected before the tabs and the indicator are
  // drawn, since both measure their text with it.
  if (!m_font) {
    gdi::LogFont log;
    log.height = gdi::PointsToHeight(8.6);
    log.face = "Verdana";
    m_font = gdi::CreateFontIndirect(log);
  }
  dc.SelectObject(m_font);
  dc.SetTextColor(kText);
  dc.SetBkMode(gdi::TRANSPARENT);
  dc.FillRect({0, 0, dc.width(), dc.height()}, gdi::CreateSolidBrush(kStripBk));
  dc.FillRect({0, 0, dc.width(), kTop}, gdi::CreateSolidBrush(kCurrentTab));
  int tabsRight = 0;
  for (int i = 0; i < m_screens.Count(); ++i)
    if (i != m_screens.Current()) tabsRight = std::max(tabsRight, DrawTab(dc, i, false));
  // The current tab goes last. The other tabs' outlines cross its place at kTop, and its fill
  // covers them, so it opens into the band above.
  if (m_screens.Current() >= 0) tabsRight = std::max(tabsRight, DrawTab(dc, m_screens.Current(), true));
  m_tabsRight = tabsRight;
  const gdi::RECT text = DrawIndicator(dc, tabsRight);
  const int a = text.left;
  // With the indicator's text at 479, the help word starts at 374 and F1 at 424. If the indicator
  // was left out for lack of room, this test fails too, so the hint goes with it.
  if (tabsRight < a - 105) {
    gdi::RECT help{a - 105, text.top, a - 45, text.bottom};
    dc.DrawText(LocalizedText("Помощь", "Help"), help, gdi::DT_VCENTER | gdi::DT_NOCLIP);
    gdi::RECT f1{help.left + 50, help.top, help.right + 50, help.bottom};
    dc.DrawText("F1", f1, gdi::DT_VCENTER | gdi::DT_NOCLIP);
    // A second F1 one pixel to the right makes the key name look bold.
    f1.left += 1;
    f1.right += 1;
    dc.DrawText("F1", f1, gdi::DT_VCENTER | gdi::DT_NOCLIP);
  }
  dc.RestoreDC(saved);
}

void CTabView::paintEvent(QPaintEvent*) {
  if (width() <= 0 || height() <= 0) return;
  gdi::QImageDc dc(width(), height(), devicePixelRatioF());
  Paint(dc);
  QPainter painter(this);
  painter.drawImage(0, 0, dc.image());
}

void CTabView::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  const int tab = TabFromPoint(point);
  if (event->button() == Qt::LeftButton) {
    // A drag starts only when the list accepts the selection; a press beside the tabs passes -1.
    if (m_screens.SelectScreen(tab, true)) {
      m_dragStart = point;
      m_dragging = true;
      update();
    }
    return;
  }
  if (event->button() == Qt::RightButton) {
    m_screens.SelectScreen(tab, true);
    update();
    QMenu* menu = ScreenMenu();
    // The menu outlives the press, so this view's earlier connection must go first, or a second
    // right press would make one choice run its command twice. A connection is needed because
    // popup returns before anything is chosen.
    menu->disconnect(this);
    connect(menu, &QMenu::triggered, this, [this](QAction* action) { RunCommand(action->data().toInt()); });
    menu->popup(mapToGlobal(point));
  }
}

void CTabView::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragging) return;
  // The cursor is just a hint: it changes from 6 pixels of sideways movement, while the release
  // decides by the tab it lands on.
  if (std::abs(event->position().toPoint().x() - m_dragStart.x()) > 5) setCursor(Qt::DragMoveCursor);
}

void CTabView::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_dragging || event->button() != Qt::LeftButton) return;
  // Cleared before the position is checked, so a release above or below the tabs still ends the
  // drag, without a move.
  m_dragging = false;
  unsetCursor();
  const QPoint point = event->position().toPoint();
  if (point.y() < 0 || point.y() > kBottom) return;
  const int tab = TabFromPoint(point);
  if (tab >= 0 && tab != m_screens.Current() && m_screens.MoveScreen(tab)) update();
}

void CTabView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  const bool inside = p.x() >= m_indicator.left && p.x() < m_indicator.right && p.y() >= m_indicator.top &&
                      p.y() < m_indicator.bottom;
  if (event->button() == Qt::LeftButton && inside && m_toggle) m_toggle();
  // QWidget's version calls mousePressEvent, so the second press of a double click also acts as an
  // ordinary press.
  QWidget::mouseDoubleClickEvent(event);
}
