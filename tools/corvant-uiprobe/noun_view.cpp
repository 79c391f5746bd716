// corvant-uiprobe view: one of the trading table views offline, fed from
// table cache files (one data message each), with its rows printed as TSV.
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QPrinter>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "data/client_data.h"
#include "data/daily_hilo_cache.h"
#include "data/data_manager.h"
#include "data/rate_subscription_manager.h"
#include "data/tasks/news_stores.h"
#include "data/tasks/view_messages.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/grid/grid_ctrl.h"
#include "platform/paths/paths.h"
#include "platform/print/recording_print_device.h"
#include "platform/qt/command_router.h"
#include "platform/qt/qt_print_device.h"
#include "shell/ui/background_list_ctrl.h"
#include "shell/ui/grid_view.h"
#include "shell/ui/small_controls.h"
#include "shell/ui/view_types.h"
#include "tools/corvant-uiprobe/uiprobe.h"
#include "protocol/session_manager.h"
#include "trading/core/latest_prices.h"
#include "trading/ui/action_dialogs.h"
#include "trading/ui/action_views.h"
#include "data/instrument_list.h"
#include "data/account_cache_folder.h"
#include "trading/ui/dlg_price_alert.h"
#include "trading/ui/news_view.h"
#include "trading/ui/open_order_dialog.h"
#include "trading/ui/read_only_views.h"
#include "trading/ui/table_views.h"

// The chart view (type 2), noun_chart_view.cpp.
int ChartViewProbe(uiprobe::Session& session);

namespace {

using namespace trading_views;

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// Runs the events until `done` holds or `ms` have passed; whether it held.
bool RunEventsUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

std::string ChildText(const XML_Parser::Tag& record, const char* name) { return record.GetChildText(name, ""); }

double Number(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double value = 0;
  in >> value;
  return value;
}

// The rates records of a feed: INSTRUMENT, TIME (Y M D H N S), BID, ASK.
bool ReadTicks(const std::string& path, Npp_Table<QueryResponse::TICK>& table) {
  std::unique_ptr<XML_Parser::Tag> root(XML_Parser::Parser().ParseFile(path));
  if (!root) return false;
  for (int i = 0; i < root->GetChildCount(); ++i) {
    const XML_Parser::Tag& record = *root->GetChild(i);
    QueryResponse::TICK tick;
    tick.InstrumentId = static_cast<int>(Number(ChildText(record, "INSTRUMENT")));
    if (const XML_Parser::Tag* time = record.FindChild("TIME")) {
      auto at = [time](const char* name) { return time->GetIntAttribute(name); };
      tick.Time = OleDateTime(at("Y"), at("M"), at("D"), at("H"), at("N"), at("S"));
    }
    tick.Bid = Number(ChildText(record, "BID"));
    tick.Ask = Number(ChildText(record, "ASK"));
    table.pushBack(tick);
  }
  return true;
}

template <class T>
bool Send(CVelmoraView& view, const std::string& path, platform::ui::UINT message) {
  Npp_Table<T> table;
  if (!table.loadXml(path)) return false;
  view.WindowProc(message, 0, view_msg::Envelope(table).lparam());
  return true;
}

bool Deliver(CVelmoraView& view, int type, const std::string& path) {
  switch (type) {
    case kRatesType: {
      Npp_Table<QueryResponse::TICK> table;
      if (!ReadTicks(path, table)) return false;
      view.WindowProc(view_msg::kTable, 0, view_msg::Envelope(table).lparam());
      return true;
    }
    case kTickType: {
      Npp_Table<QueryResponse::TICK> table;
      if (!ReadTicks(path, table)) return false;
      // The tick task sends only its instrument's ticks.
      const int instrument = static_cast<CTickView&>(view).Instrument();
      for (const auto& tick : table) {
        if (tick.InstrumentId != instrument) continue;
        const view_msg::TickPrices prices{tick.Time, tick.Bid, tick.Ask};
        view.WindowProc(view_msg::kTable, 0, view_msg::Envelope(prices).lparam());
      }
      return true;
    }
    case kAccountType: return Send<QueryResponse::ACCOUNT_STATE>(view, path, view_msg::kAccountState);
    case kOrdersJournalType: return Send<QueryResponse::HISTORY>(view, path, view_msg::kTable);
    case kSettledType: return Send<QueryResponse::SETTLED>(view, path, view_msg::kTable);
    case kPendingOrdersType: return Send<QueryResponse::GTC>(view, path, view_msg::kPendingOrders);
    case kPositionType: return Send<QueryResponse::POSITION_REVIEW>(view, path, view_msg::kTable);
    case kTradesType: return Send<QueryResponse::TRADES>(view, path, view_msg::kTrades);
    case kSysMessagesType: {
      SysMessageStore store;
      if (!store.load(path)) return false;
      view.WindowProc(view_msg::kSysMessage, 0, view_msg::Envelope(store).lparam());
      return true;
    }
    case kNewsType: {
      NewsStore store;
      if (!store.load(path)) return false;
      view.WindowProc(view_msg::kNewsHeadlines, 1, view_msg::Envelope(store).lparam());
      return true;
    }
    default: return false;
  }
}

// The news view's list as TSV (time, headline, id, image), its font and
// story.
void DumpNews(const CNewsView& news) {
  const QTreeWidget& list = *news.List();
  for (int r = 0; r < list.topLevelItemCount(); ++r) {
    const QTreeWidgetItem& item = *list.topLevelItem(r);
    std::printf("%s\t%s\t%d\t%d\n", item.text(0).toStdString().c_str(), item.text(1).toStdString().c_str(),
                item.data(0, Qt::UserRole).toInt(), item.data(0, Qt::UserRole + 1).toInt());
  }
  std::printf("font %d\nwaiting %d\nstory %s\n", news.FontSize(), news.PendingStory(), news.Story().c_str());
  std::printf("pane font %d\npane %s\n", news.StoryPane()->font().pixelSize(),
              news.StoryPane()->toPlainText().toStdString().c_str());
  std::printf("current %d\nmenu %s\n", list.currentIndex().row(),
              news.ContextMenu() && news.ContextMenu()->isVisible() ? "shown" : "hidden");
}

// --print-record: every print dialog is answered with a recording printer;
// what each print drew is listed at the end, one "print P: TEXT" line per
// text (P its page), after a "print N pages" line per job.
class PrintRecorder {
 public:
  void Install() {
    platform::print::SetPrintDialogHandler(std::make_shared<platform::print::ScriptedPrintDialog>([this] {
      auto device = std::make_unique<platform::print::RecordingPrintDevice>(4800, 6600);
      m_jobs.push_back(device->SharedCalls());
      return device;
    }));
  }
  void Report() const {
    for (const auto& calls : m_jobs) {
      int page = 0;
      for (const auto& c : *calls)
        if (c.kind == platform::print::PrintCall::Kind::StartPage) ++page;
      std::printf("print %d pages\n", page);
      page = 0;
      for (const auto& c : *calls) {
        if (c.kind == platform::print::PrintCall::Kind::StartPage) ++page;
        if (c.kind == platform::print::PrintCall::Kind::Text) std::printf("print %d: %s\n", page, c.text.c_str());
      }
    }
  }

 private:
  std::vector<std::shared_ptr<const std::vector<platform::print::PrintCall>>> m_jobs;
};

// --choose ROW opens that row's story, --story FILE answers it, --pdf OUT
// prints the story into a PDF file.
bool RunNewsSteps(CNewsView& news, const std::vector<std::string>& args, bool online) {
  const int answerWait = static_cast<int>(uiprobe::IntOption(args, "--answer-wait", 5000));
  // Logged on, the headlines come from the server first (--headlines N:
  // until the list holds N; a stored list may come before the server's).
  const int expected = static_cast<int>(uiprobe::IntOption(args, "--headlines", 1));
  if (online &&
      !RunEventsUntil([&news, expected] { return news.List()->topLevelItemCount() >= expected; }, answerWait))
    std::printf("headlines: fewer than %d came\n", expected);
  if (const long long row = uiprobe::IntOption(args, "--choose", -1); row >= 0) {
    QTreeWidgetItem* item = news.List()->topLevelItem(static_cast<int>(row));
    news.List()->setCurrentItem(item);
    news.List()->setFocus();  // the steps' keys go to the list
    news.OpenChosenStory();
    if (item)
      std::printf("chosen %d image %d waiting %d\n", item->data(0, Qt::UserRole).toInt(),
                  item->data(0, Qt::UserRole + 1).toInt(), news.PendingStory());
    if (online && news.PendingStory() &&
        !RunEventsUntil([&news] { return news.PendingStory() == 0; }, answerWait))
      std::printf("story: none came\n");
  }
  if (const auto file = uiprobe::Option(args, "--story"); !file.empty()) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    news.WindowProc(view_msg::kNewsStory, static_cast<platform::ui::WPARAM>(news.PendingStory()),
                    view_msg::Envelope(text).lparam());
  }
  if (const auto pdf = uiprobe::Option(args, "--pdf"); !pdf.empty()) {
    platform::print::SetPrintDialogHandler(std::make_shared<platform::print::ScriptedPrintDialog>([pdf] {
      auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(QString::fromStdString(pdf));
      return std::make_unique<platform::qt::QtPrintDevice>(std::move(printer));
    }));
    const bool printed = news.PrintStory();
    platform::print::SetPrintDialogHandler(nullptr);
    if (!printed) return false;
  }
  return true;
}

std::string Rgb(platform::gdi::COLORREF c) {
  if (c == platform::grid::CLR_DEFAULT) return "default";
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return text;
}

void DumpRows(const platform::grid::CGridCtrl& grid) {
  const auto gridBk = grid.GetTextBkColor();
  const auto gridFg = grid.GetTextColor();
  for (int r = 0; r < grid.GetRowCount(); ++r) {
    for (int c = 0; c < grid.GetColumnCount(); ++c) {
      if (c) std::printf("\t");
      for (const char ch : grid.GetItemText(r, c)) {
        if (ch == '\n')
          std::printf("\\n");
        else if (ch != '\r')
          std::putchar(ch);
      }
      const auto bk = grid.GetItemBkColour(r, c);
      const auto fg = grid.GetItemFgColour(r, c);
      const int picture = grid.GetItemImage(r, c);
      const bool own = (bk != platform::grid::CLR_DEFAULT && bk != gridBk) ||
                       (fg != platform::grid::CLR_DEFAULT && fg != gridFg) || (r > 0 && picture >= 0);
      if (own)
        std::printf("{bg=%s fg=%s pic=%d}", Rgb(bk == platform::grid::CLR_DEFAULT ? gridBk : bk).c_str(),
                    Rgb(fg == platform::grid::CLR_DEFAULT ? gridFg : fg).c_str(), picture);
    }
    std::printf("\n");
  }
}

// With --login the harness logs on and takes the instruments from the
// server (else from the program folder's ii.xml); the data manager's
// built-in tasks then run against the server, as in the terminal. False
// when the logon failed.
bool SetUpData(const std::vector<std::string>& args, bool online, DataManager& manager) {
  InstrumentList& instruments = ClientData::instance().Instruments();
  if (online) {
    if (!uiprobe::LogOn(args)) return false;
    SetCacheLogin(uiprobe::Option(args, "--login"));
    if (!instruments.LoadFromServer(SessionManager::Global())) std::printf("instruments: none came\n");
    instruments.ServeTickPips();
  } else {
    instruments.LoadXml(platform::paths::ProgramFolder() / "ii.xml");
  }
  CVelmoraView::SetDataManager(&manager);
  if (online) {
    // The server's change events reach the views through the built-in
    // tasks; no main window here takes the system messages.
    manager.AddBuiltinTasks(platform::ui::kNoWindow);
    manager.Start();
  }
  return true;
}

void TearDownData(bool online, DataManager& manager) {
  if (!online) manager.Run();
  manager.Shutdown();
  CVelmoraView::SetDataManager(nullptr);
  if (online) {
    // The session closes first, as the terminal's does: a subscription
    // write still waiting for its answer then ends at once instead of
    // running out its time-out.
    SessionManager::Global().Disconnect();
    RateSubscriptionManager::instance().WaitPublished();
  }
}

int View(uiprobe::Session& session) {
  const auto& args = session.args();
  const int type = static_cast<int>(uiprobe::IntOption(args, "--type", 0));
  if (type == 2) return ChartViewProbe(session);
  RegisterTradingViews();
  RegisterActionViews();
  const ViewClass* cls = ViewClassFromType(type);
  if (!cls || (type != kRatesType && type != kAccountType && type != kOrdersJournalType && type != kSettledType &&
               type != kTickType && type != kSysMessagesType && type != kPendingOrdersType && type != kPositionType &&
               type != kTradesType && type != kNewsType))
    return uiprobe::UsageError("view", "--type wants 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 or 15");
  const std::vector<std::string> feeds = Split(uiprobe::Option(args, "--feed"));
  // With a login the view runs against the server: its data manager's tasks
  // fill it, as in the terminal.
  const bool online = !uiprobe::Option(args, "--login").empty();
  DataManager manager;
  if (!SetUpData(args, online, manager)) return 1;
  // Logged on, the board's subscriptions and the day's highs and lows are
  // the program's own (the server then pushes the board's rates); offline
  // they are only printed.
  if (online) DailyHiLoCache::instance().Load(true);
  int faults = 0;  // --fault N: the Nth feed's fill fails
  RatesBoardServices services{
      [] {
        const auto ids = ClientData::instance().Instruments().Ids();
        return std::vector<int>(ids.begin(), ids.end());
      },
      [online](std::span<const int> release, std::span<const int> add, bool publish) {
        std::printf("subscriptions: release=%zu add=%zu publish=%d\n", release.size(), add.size(), publish ? 1 : 0);
        if (!online) return;
        RateSubscriptionManager::instance().Update(release, add, false);
        if (publish) RateSubscriptionManager::instance().PublishSoon();
      },
      [online](int instrument, double& high, double& low) {
        return online && DailyHiLoCache::instance().Get(instrument, high, low);
      },
      [] { std::printf("daily highs and lows: reload\n"); },
      [&faults] { return faults > 0 && faults-- > 0; },
  };
  SetRatesBoardServices(&services);
  // Logged on, the order window opens for real and takes the following
  // steps (its buttons' answers arrive while a "wait MS" step runs).
  SetOrderOpener([&session, online](QWidget* parent, int instrument, long long amount, bool sell, int close) {
    std::printf("order dialog: instrument=%d amount=%lld sell=%d close=%d\n", instrument, amount, sell ? 1 : 0, close);
    if (!online) return;
    trading::OrderTicketContext context = trading::OrderTicketContext::Program();
    context.formatBidAsk = [](int id, std::string& bid, std::string& ask) {
      return trading::AskLatestPrices(SessionManager::Global(), ClientData::instance().Instruments(), id, bid, ask);
    };
    // The open trades, and their tables asked again after a loss, are the
    // view's data manager's, as in the terminal.
    DataManager* data = &CVelmoraView::Data();
    context.refreshTables = [data] { data->RefreshTradingTables(); };
    QPointer<Dlg_Order> dialog =
        OpenOrderDialog(parent, instrument, amount, sell, false, close, std::move(context), uiprobe::TradesFeed(*data));
    if (!dialog) return;
    session.RunStepsOn(dialog);
    if (dialog) {
      std::printf("order state: %d\n", dialog->Ticket().state());
      delete dialog.data();
    } else {
      std::printf("order dialog: closed\n");
    }
  });
  const std::string pick = uiprobe::Option(args, "--instrument");
  SetInstrumentChooser([pick](QWidget*) { return pick; });
  CGridView::SetDialogRunner([](QDialog&) { return true; });
  // The action views' dialogs take the steps after the one that opened them.
  SetActionDialogRunner([&session](QDialog& dialog) {
    DialogFields fields;
    if (auto* d = dynamic_cast<StopLimitDlg*>(&dialog)) fields = d->Fields();
    if (auto* d = dynamic_cast<Dlg_PendingOrder*>(&dialog)) fields = d->Fields();
    std::printf("dialog %s:", dialog.objectName().toStdString().c_str());
    for (const auto& [id, value] : fields) std::printf(" %d=%s", id, value.c_str());
    std::printf("\n");
    if (auto* d = dynamic_cast<StopLimitDlg*>(&dialog); d && !d->Note().empty())
      std::printf("note: %s\n", d->Note().c_str());
    session.RunStepsOn(&dialog);
    if (dialog.isVisible()) dialog.reject();
    return dialog.result();
  });
  // Offline the queries are only printed; logged on they go to the server.
  int requests = 0;
  const int answerWait = static_cast<int>(uiprobe::IntOption(args, "--answer-wait", 30000));
  SetViewRequestSender([&requests, answerWait](std::unique_ptr<GenericQuery> query, ViewAnswerReader read) {
    std::string params;
    for (const auto& p : query->params()) params += (params.empty() ? "" : "|") + p;
    std::printf("query %u: %s\n", query->number(), params.c_str());
    std::fflush(stdout);
    if (!SessionManager::Global().IsConnected()) return true;
    ++requests;
    trading::ViewRequestContext context = trading::ViewRequestContext::Program();
    context.timeoutMs = answerWait;
    // An answer that was lost asks the views' tables again, and says so.
    DataManager* data = &CVelmoraView::Data();
    context.refreshTables = [data] {
      std::printf("tables: asked again\n");
      std::fflush(stdout);
      data->RefreshTradingTables();
    };
    trading::StartViewRequest(context, std::move(query), std::move(read));
    return true;
  });

  std::unique_ptr<CVelmoraView> owned(cls->Create());
  CVelmoraView* view = owned.release();
  view->resize(session.Size(QSize(640, 300)));
  XML_Parser::Parser parser;
  std::unique_ptr<XML_Parser::Tag> element;
  if (const auto file = uiprobe::Option(args, "--scr-view"); !file.empty()) {
    element.reset(parser.ParseFile(file));
    if (!element) return uiprobe::UsageError("view", "no View element in " + file);
  } else if (const auto filter = uiprobe::Option(args, "--filter"); !filter.empty()) {
    // The filter as a loaded view's own: no dialog, no subscription change.
    std::ifstream in(filter, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto from = text.find("<TableFilter");
    const auto to = text.rfind("</TableFilter>");
    if (from == std::string::npos || to == std::string::npos) return uiprobe::UsageError("view", "no TableFilter in " + filter);
    const std::string wrapped = "<?xml version=\"1.0\"?>\n<View><TableParams>" + text.substr(from, to + 14 - from) + "</TableParams></View>";
    element.reset(parser.ParseString(wrapped));
    if (!element) return uiprobe::UsageError("view", "cannot read " + filter);
  }
  if (element)
    view->LoadXml(*element);
  else
    view->OnInitialUpdate();
  // The tick view asks for no rates itself (in the program a board holds
  // its instrument): logged on, the harness holds it.
  if (auto* ticks = dynamic_cast<CTickView*>(view); online && ticks && ticks->Instrument()) {
    const int held[] = {ticks->Instrument()};
    services.update({}, held, true);
  }
  const long long fault = uiprobe::IntOption(args, "--fault", 0);
  for (std::size_t i = 0; i < feeds.size(); ++i) {
    if (static_cast<long long>(i) + 1 == fault) faults = 1;
    if (!Deliver(*view, type, feeds[i])) return uiprobe::UsageError("view", "cannot read " + feeds[i]);
  }
  faults = 0;
  // A failed fill asks its question from the event loop, as in the program.
  QApplication::processEvents();
  if (auto* news = dynamic_cast<CNewsView*>(view); news && !RunNewsSteps(*news, args, online))
    return uiprobe::UsageError("view", "news step failed (story file or PDF)");
  if (const long long wait = uiprobe::IntOption(args, "--wait", 0); wait > 0) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < wait) QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  platform::qt::CommandRouter router;
  router.SetActiveView(view);
  session.SetRouter(&router);
  PrintRecorder recorder;
  const bool recordPrint = uiprobe::HasFlag(args, "--print-record");
  if (recordPrint) recorder.Install();
  session.SetDumper([view](QWidget*) {
    std::printf("caption %s\n", view->CaptionText().c_str());
    bool detached = false;
    if (auto* grid = dynamic_cast<TradingGridView*>(view)) detached = grid->Detached();
    if (auto* ticks = dynamic_cast<CTickView*>(view)) detached = ticks->Detached() || !ticks->Instrument();
    if (auto* messages = dynamic_cast<CSysMessagesView*>(view)) detached = messages->Detached();
    std::printf("attached %d\n", detached ? 0 : 1);
    if (auto* grid = view->findChild<platform::grid::CGridCtrl*>()) DumpRows(*grid);
    if (auto* ticks = dynamic_cast<CTickView*>(view); ticks && ticks->List()) {
      // The header, then the rows, as the grids print theirs.
      const BackgroundListCtrl& list = *ticks->List();
      QStringList header;
      for (int c = 0; c < list.columnCount(); ++c) header << list.headerItem()->text(c);
      std::printf("%s\n", header.join('\t').toStdString().c_str());
      for (int r = 0; r < list.topLevelItemCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < list.columnCount(); ++c) cells << list.topLevelItem(r)->text(c);
        std::printf("%s\n", cells.join('\t').toStdString().c_str());
      }
    }
    if (auto* news = dynamic_cast<CNewsView*>(view)) DumpNews(*news);
  });
  const int result = session.Present(view);
  if (recordPrint) {
    platform::print::SetPrintDialogHandler(nullptr);
    recorder.Report();
  }
  if (const auto out = uiprobe::Option(args, "--save"); !out.empty()) {
    XML_Parser::Writer writer;
    if (!writer.Open(out)) return uiprobe::UsageError("view", "cannot write " + out);
    view->SaveViewXml(writer);
    writer.Close();
  }
  // The answers of the requests started are shown before the probe ends.
  // The answers' boxes are shown on this thread: it keeps taking events.
  if (requests && !RunEventsUntil([] { return trading::WaitForViewRequests(20); }, answerWait + 5000))
    std::printf("requests: no answer in time\n");
  QApplication::processEvents();
  SetActionDialogRunner({});
  SetViewRequestSender({});
  SetOrderOpener({});  // it holds this run's session
  delete view;
  TearDownData(online, manager);
  SetRatesBoardServices(nullptr);
  return result;
}

// corvant-uiprobe alerts: the price alerts window offline. Each --add
// 'INSTR above|below PRICE [order]' (INSTR an id or a label of ii.xml) adds
// an alert, then each feed is one rates table.
int Alerts(uiprobe::Session& session) {
  const auto& args = session.args();
  // Logged on, the alerts hear the server's rates through the rates task
  // and their subscriptions are the program's own.
  const bool online = !uiprobe::Option(args, "--login").empty();
  DataManager manager;
  if (!SetUpData(args, online, manager)) return 1;
  const InstrumentList& all = ClientData::instance().Instruments();
  PriceAlertServices services;
  services.instruments = [&all] {
    std::vector<PriceAlertServices::Instrument> list;
    for (int i = 0; i < all.GetCount(); ++i)
      if (const auto instrument = all.GetAt(i)) list.push_back({instrument->m_id, instrument->m_label, ""});
    return list;
  };
  services.subscribe = [online](int id, bool on) {
    std::printf("subscription: %s %d\n", on ? "add" : "release", id);
    std::fflush(stdout);
    if (!online) return;
    if (on)
      RateSubscriptionManager::instance().Subscribe(id, true);
    else
      RateSubscriptionManager::instance().Unsubscribe(id, true);
  };
  services.showAlert = [](const std::string& a, const std::string& b) {
    std::printf("alert: %s | %s\n", a.c_str(), b.c_str());
    std::fflush(stdout);
  };
  services.playSound = [](const std::string& file) { std::printf("sound: %s\n", file.c_str()); };
  services.openOrder = [](int id) { std::printf("order dialog: instrument=%d buy market\n", id); };
  auto* dialog = new Dlg_PriceAlert(services);
  const auto list = services.instruments();
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != "--add") continue;
    std::istringstream in(args[i + 1]);
    std::string instrument, direction, price, order;
    in >> instrument >> direction >> price >> order;
    int line = -1;
    for (std::size_t l = 0; l < list.size(); ++l)
      if (list[l].label == instrument || std::to_string(list[l].id) == instrument) line = static_cast<int>(l);
    if (line < 0 || (direction != "above" && direction != "below"))
      return uiprobe::UsageError("alerts", "cannot read --add '" + args[i + 1] + "'");
    dialog->SetForm(line, price, direction == "above", order == "order");
    dialog->Add();
  }
  for (const std::string& feed : Split(uiprobe::Option(args, "--feed"))) {
    Npp_Table<QueryResponse::TICK> table;
    if (!ReadTicks(feed, table)) return uiprobe::UsageError("alerts", "cannot read " + feed);
    dialog->OnRates(table);
  }
  session.SetDumper([dialog](QWidget*) {
    const QTreeWidget& rows = *dialog->List();
    for (int r = 0; r < rows.topLevelItemCount(); ++r) {
      const QTreeWidgetItem& item = *rows.topLevelItem(r);
      std::printf("%s\t%s\t%s\t%s\t%d\n", item.text(0).toStdString().c_str(), item.text(1).toStdString().c_str(),
                  item.text(2).toStdString().c_str(), item.text(3).toStdString().c_str(), item.data(0, Qt::UserRole).toInt());
    }
  });
  const int result = session.Present(dialog);
  delete dialog;
  TearDownData(online, manager);
  return result;
}

UIPROBE_NOUN("alerts",
             "[--add 'INSTR above|below PRICE [order]']... (--feed F[,F...] | " UIPROBE_SESSION_OPTIONS
             "): the price alerts window offline (instruments from the program folder's "
             "ii.xml, each feed one rates table) or logged on (instruments and rates from the server; the steps' "
             "waits let the rates come); prints alert:, sound:, "
             "order dialog: and subscription: lines; --dump prints the alerts left as TSV (instrument, price, "
             "direction, order, id)",
             Alerts);

UIPROBE_NOUN("view",
             "--type N (--feed F[,F...] | " UIPROBE_SESSION_OPTIONS " [--answer-wait MS]) [--filter F | --scr-view VIEWXML] [--wait MS] [--fault K] [--instrument LABEL] "
             "[--save OUT] [--headlines N] [--choose ROW --story FILE --pdf OUT] [--print-record]: a trading view (3, 4, 5, 6, 7, 8, 9, 10, 11, 15) offline, "
             "instruments from the program folder's ii.xml, each feed one data message (table cache layout; a "
             "\"SysMessages.xml\" store for 15, a \"NewsRU.xml\" store for 11, whose --choose opens a row's story, "
             "--story answers it and --pdf prints it; --print-record answers every print dialog with a recording "
             "printer and lists what each print drew: print N pages, then print P: TEXT); "
             "feed K fails to fill; --dump prints the rows as TSV, a cell with its own colours or picture "
             "followed by {bg=RRGGBB fg=RRGGBB pic=N}; step dblclick-cell R,C; a dialog it opens (4, 5, 8) prints "
             "dialog N: ID=VALUE ... and takes the following steps (set ID TEXT, check ID, press ID), a query sent "
             "prints query N: P1|P2|... (logged on it is sent, its answer awaited --answer-wait MS, 30000 by default); "
             "logged on, a double click that opens the order window opens it for real and the following steps "
             "drive it (order state: N when it is left open); "
             "--type 2 [--instrument ID|LABEL --period M [--historical]] (--feed BARS.csv[,...] | session options) "
             "[--from YYYY-MM-DD --to YYYY-MM-DD] [--charts URL] [--painter-texts] [--plot-values] "
             "[--scr-view VIEWXML] [--save OUT]: the chart view, a new chart with those parameters (none given: "
             "as a cancelled initialisation), each bars file one chart-task delivery; prints dm attach|reattach|"
             "detach KIND per data-manager request; --charts takes the history archives from that folder; "
             "--painter-texts prints loading TEXT for each text the loading painter takes; --dump prints caption, "
             "refid, bars, painter, the objects and, once their runs ended, indicator NAME pane=P values=V "
             "(--plot-values: plot NAME BAR VALUE per value) and strategy NAME events=E money=M points=P|none",
             View);

}  // namespace
