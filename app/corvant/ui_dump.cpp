#include "app/corvant/ui_dump.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <mutex>
#include <sstream>

#include "chart/ui/chart_painters.h"
#include "chat/ui/chat_view.h"
#include "chat/ui/smiley_text_wnd.h"
#include "chart/ui/chart_view.h"
#include "foundation/time_text.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/pane_splitter.h"
#include "shell/ui/screen.h"
#include "strategy/strategy_report.h"
// The strategy's header names a parameter "signals", a Qt keyword.
#pragma push_macro("signals")
#undef signals
#include "strategy/trading_strategy.h"
#pragma pop_macro("signals")
#include "strategy/user_indicator.h"
#include "trading/ui/action_views.h"
#include "trading/ui/table_views.h"

namespace ui_dump {
namespace {

// "rates INSTR BID ASK TIME" per row the board shows, the time of the row's
// tick to the millisecond.
std::string RatesLines(const trading_views::CRatesView& view) {
  std::string out;
  const trading::TableRows& rows = view.Model().Rows();
  const std::vector<std::uint8_t>& mask = view.Model().RowMask();
  const auto& latest = view.LatestTable();
  int r = 1;
  for (std::uint32_t i = 0; i < latest.size() && i < mask.size() && r < rows.RowCount(); ++i) {
    if (!mask[i]) continue;
    if (!out.empty()) out += "\n";
    out += "rates " + rows.At(r, 0).text + " " + rows.At(r, 2).text + " " + rows.At(r, 3).text + " " +
           TimeWithMilliseconds(latest.at(i).Time);
    ++r;
  }
  return out;
}

// "trade ID INSTR VOLUME PRICE PL" per trade an open-trades view shows (its
// row's cells: the ticket, instrument, volume, current price and profit).
std::string TradeLines(const trading_views::CTradesView& view) {
  std::string out;
  const trading::TableRows& rows = view.Model().rows;
  for (int r = 1; r < rows.RowCount(); ++r) {
    if (rows.At(r, 2).data == 0) continue;  // the TOTAL row
    if (!out.empty()) out += "\n";
    out += "trade " + rows.Text(r, 1) + " " + rows.Text(r, 2) + " " + rows.Text(r, 4) + " " + rows.Text(r, 6) + " " +
           rows.Text(r, 10);
  }
  return out;
}

std::string ChartLine(const Gpp_ChartView& view) {
  const Gpp_BarSeries* series = view.DataSource().series();
  return "chart " + std::to_string(view.RefId()) + " " + std::to_string(series ? series->count() : 0) + " " +
         view.CurrentPainter().name() + " | " + view.CaptionText();
}

// After the chart line, one line per script on the chart:
//   "indicator NAME pane=P values=V"  (P counts panes from 0; V: bars with a
//   value in plot 1), and
//   "strategy NAME events=E money=M points=P"  (the trade records of its
//   last back-test; the money and points cells of its performance report's
//   totals), "strategy NAME running" while it runs or is optimised, or
//   "strategy NAME none" when it has not run.
std::string ScriptLines(const Gpp_ChartView& constView) {
  auto& graph = const_cast<Gpp_ChartView&>(constView).Graph();
  std::string out;
  std::lock_guard lock(graph.objectLock());
  for (const auto& object : graph.objects()) {
    if (auto* indicator = dynamic_cast<Gpp_UserIndicator*>(object.get())) {
      int values = 0;
      for (int bar = 0; bar < indicator->Plot(0).GetCount(); ++bar) values += indicator->Plot(0).GetAt(bar) ? 1 : 0;
      out += "\nindicator " + indicator->name() + " pane=" + std::to_string(graph.paneNumber(indicator->pane()) - 1) +
             " values=" + std::to_string(values);
    } else if (auto* strategy = dynamic_cast<TradingStrategy*>(object.get())) {
      out += "\nstrategy " + strategy->Name();
      if (strategy->IsRecalculating() || strategy->Optimising() || !strategy->Book()) {
        out += strategy->Book() || !strategy->isIdle() ? " running" : " none";
        continue;
      }
      StrategyReportTable report;
      WriteStrategyReport(*strategy->Book(), report);
      out += " events=" + std::to_string(strategy->Book()->Events().size()) + " money=" + report.totals.cells[8] +
             " points=" + report.totals.cells[9];
    }
  }
  return out;
}

// "chat ROOM rows=R users=NICK,... shown=S": the room, the rows of its
// message window, the nicks of its user list, and whether both stand on
// the screen (1) or not (0); then "chat-row TIME NICK TEXT" per row.
std::string ChatLines(const CChatView& view) {
  std::string out = "chat " + std::to_string(view.Room().m_roomId);
  ChatMessageWnd* messages = view.Messages();
  const ChatUserList* users = view.Users();
  const RichListCtrl* list = messages ? &messages->list() : nullptr;
  out += " rows=" + std::to_string(list ? list->rowCount() : 0) + " users=";
  for (int i = 0; users && i < users->count(); ++i) out += (i ? "," : "") + users->item(i)->text().toStdString();
  const bool shown = messages && users && messages->isVisible() && users->isVisible() && messages->width() > 0 &&
                     users->width() > 0;
  out += std::string(" shown=") + (shown ? "1" : "0");
  for (int r = 0; list && r < list->rowCount(); ++r)
    out += "\nchat-row " + list->cellText(r, 0) + " " + list->cellText(r, 1) + " " + list->cellText(r, 2);
  return out;
}

std::string ViewName(const CVelmoraView* view) { return view ? view->GetViewName() : std::string("-"); }

}  // namespace

std::string DumpView(const CVelmoraView& view) {
  if (const auto* rates = dynamic_cast<const trading_views::CRatesView*>(&view)) return RatesLines(*rates);
  if (const auto* trades = dynamic_cast<const trading_views::CTradesView*>(&view)) return TradeLines(*trades);
  if (const auto* chart = dynamic_cast<const Gpp_ChartView*>(&view)) return ChartLine(*chart) + ScriptLines(*chart);
  if (const auto* chat = dynamic_cast<const CChatView*>(&view)) return ChatLines(*chat);
  return {};
}

std::string DumpFrame(CMainFrame& frame) {
  std::ostringstream out;
  out << "title " << frame.TitleText() << "\n";
  out << "indicator " << frame.IndicatorShown() << "\n";
  const QList<QAction*> top = frame.menuBar()->actions();
  for (int pos = 0; pos < top.size(); ++pos) {
    QAction* a = top[pos];
    out << "menu " << pos << " " << (a->menu() ? 0 : a->data().toInt()) << " " << a->text().toStdString() << "\n";
  }
  for (QAction* a : top) {
    if (!a->menu()) continue;
    frame.Router().UpdateMenu(a->menu());
    for (QAction* item : a->menu()->actions())
      if (!item->isSeparator())
        out << "item " << item->data().toInt() << " " << item->text().toStdString() << " "
            << (item->isEnabled() ? "enabled" : "disabled") << "\n";
  }
  for (const auto& [resource, bar] : frame.ToolbarsMade()) {
    out << "toolbar " << resource;
    for (QAction* a : bar->actions()) out << " " << (a->isSeparator() ? 0 : a->data().toInt());
    out << "\n";
  }
  for (const auto& [key, id] : frame.KeysMade()) out << "accel " << key.toString().toStdString() << " " << id << "\n";
  if (CScreen* screen = frame.CurrentScreen(); screen && screen->GetRootSplitter())
    for (const CVelmoraView* view : screen->GetRootSplitter()->findChildren<CVelmoraView*>())
      if (const std::string lines = DumpView(*view); !lines.empty()) out << lines << "\n";
  // The active view of the screen shown, and the view and window that hold
  // the keyboard's focus.
  CScreen* screen = frame.CurrentScreen();
  out << "active " << ViewName(screen ? screen->GetActiveView() : nullptr) << "\n";
  const QWidget* focus = QApplication::focusWidget();
  const CVelmoraView* focusView = nullptr;
  for (const QWidget* w = focus; w && !focusView; w = w->parentWidget()) focusView = qobject_cast<const CVelmoraView*>(w);
  out << "focus " << ViewName(focusView) << " " << (focus ? focus->metaObject()->className() : "-") << "\n";
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !qobject_cast<QMenu*>(w))
      out << "window " << w->metaObject()->className() << " " << w->windowTitle().toStdString() << "\n";
  return out.str();
}

}  // namespace ui_dump
