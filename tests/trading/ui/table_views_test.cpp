// The trading views on their bases: a screen of a board and an account view
// comes back with the same settings and without writing the subscriptions,
// a failing update asks Retry or Cancel and Cancel detaches until F5 or a
// new filter, the tick view without a known instrument stays unattached,
// and the two small dialogs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QBackingStore>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <sstream>
#include <thread>

#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/instrument_list.h"
#include "data/tasks/scheduler_task.h"
#include "data/tasks/view_messages.h"
#include "foundation/scoped_seam.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/gdi/qt/qt_dc.h"
#include "platform/grid/grid_ctrl.h"
#include "platform/ui/dialogs.h"
#include "shell/ui/marlo_grid_ctrl.h"
#include "shell/ui/pane_splitter.h"
#include "shell/ui/screen.h"
#include "shell/ui/view_types.h"
#include "shell/ui/background_list_ctrl.h"
#include "trading/ui/read_only_views.h"
#include "trading/ui/table_views.h"
#include "tests/support/test_support.h"
#include "tests/trading/road/road_dealer.h"
#include "trading/core/one_shot_worker.h"

namespace fs = std::filesystem;
using namespace trading_views;

namespace {

void Settle() {
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

Npp_Table<QueryResponse::TICK> Rates(std::initializer_list<std::pair<int, double>> bids) {
  Npp_Table<QueryResponse::TICK> table;
  for (const auto& [id, bid] : bids) {
    QueryResponse::TICK tick;
    tick.InstrumentId = id;
    tick.Bid = bid;
    tick.Ask = bid + 0.0002;
    table.pushBack(tick);
  }
  return table;
}

struct TradingViews : ::testing::Test {
  fs::path dir;
  QWidget frame;
  shell::ScreenList list;
  DataManager manager;
  std::shared_ptr<platform::ui::ScriptedDialogs> dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  std::vector<std::string> publications;  // "release add publish" of every subscription change
  int faults = 0;                         // fills still to fail
  RatesBoardServices services{
      [] { return std::vector<int>{1, 2}; },
      [this](std::span<const int> release, std::span<const int> add, bool publish) {
        publications.push_back(std::to_string(release.size()) + " " + std::to_string(add.size()) + " " +
                               (publish ? "publish" : "quiet"));
      },
      [](int, double& high, double& low) {
        high = 2;
        low = 1;
        return true;
      },
      [] {},
      [this] { return faults > 0 && faults-- > 0; },
  };
  // The program's seams as the fixture needs them, put back when it goes.
  ScopedSeam<std::shared_ptr<platform::ui::DialogHandler>> dialogSeam{platform::ui::SetDialogHandler, dialogs};
  ScopedSeam<DataManager*> managerSeam{CVelmoraView::SetDataManager, &manager};
  ScopedSeam<CGridView::DialogRunner> runnerSeam{CGridView::SetDialogRunner, [](QDialog&) { return true; }};
  ScopedSeam<const RatesBoardServices*> servicesSeam{SetRatesBoardServices, &services};

  void SetUp() override {
    dir = fs::temp_directory_path() / ("corvant_trading_views_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    frame.resize(800, 600);
    CScreen::SetHost({&frame, &list, "alice", dir.string() + "/", {}, {}, {}});
    std::vector<Npp_Instrument> instruments;
    for (const char* label : {"EUR|USD", "USD|JPY", "GBP|USD"}) {
      Npp_Instrument instrument(static_cast<int>(instruments.size()) + 1);
      instrument.m_label = label;
      instruments.push_back(instrument);
    }
    ClientData::instance().Instruments().Replace(instruments);
    RegisterTradingViews();
  }
  void TearDown() override {
    for (int type : {3, 6, 7, 9, 10, 15}) RegisterViewClass(type, nullptr);
    Settle();
    manager.Run();
    CScreen::SetHost({});
    ClientData::instance().Instruments().Clear();
    fs::remove_all(dir);
  }
  std::string Path(const char* name) const { return (dir / name).string(); }
  static CVelmoraView* Pane(CScreen& screen, int col) {
    auto* split = qobject_cast<KSplitter*>(screen.GetRootSplitter()->GetPane(0, 0));
    return split ? qobject_cast<CVelmoraView*>(split->GetPane(0, col)) : nullptr;
  }
};

TEST_F(TradingViews, AScreenWithABoardAndAnAccountViewReloadsTheSameAndTheBoardWritesNoProfile) {
  {
    CScreen screen("Trading");
    screen.Show();
    auto* first = qobject_cast<CVelmoraView*>(screen.GetRootSplitter()->GetPane(0, 0));
    first->OnCommand(view_cmd::kSplitVertically);
    Settle();
    Pane(screen, 0)->ReplaceView(ViewClassFromType(kRatesType));
    Settle();
    Pane(screen, 1)->ReplaceView(ViewClassFromType(kAccountType));
    Settle();
    auto* board = dynamic_cast<CRatesView*>(Pane(screen, 0));
    auto* account = dynamic_cast<CAccountView*>(Pane(screen, 1));
    ASSERT_TRUE(board && account);
    EXPECT_EQ(publications, std::vector<std::string>{"0 2 publish"});  // a new board holds what is subscribed
    board->OnCommand(grid_cmd::kLarger);
    account->OnCommand(grid_cmd::kSmaller);
    ASSERT_TRUE(screen.SaveAs(Path("first.scr")));
    const std::string text = testsupport::ReadFile(Path("first.scr"));
    EXPECT_NE(text.find("<TableParams>"), std::string::npos);
    EXPECT_NE(text.find("<instrument>2</instrument>"), std::string::npos);
  }
  publications.clear();
  CScreen again;
  ASSERT_TRUE(again.Load(Path("first.scr")));
  again.Show();
  Settle();
  ASSERT_NE(dynamic_cast<CRatesView*>(Pane(again, 0)), nullptr);
  ASSERT_NE(dynamic_cast<CAccountView*>(Pane(again, 1)), nullptr);
  EXPECT_EQ(dynamic_cast<CRatesView*>(Pane(again, 0))->Grid()->GetFontSizeIndex(), 3);
  ASSERT_TRUE(again.SaveAs(Path("second.scr")));
  EXPECT_EQ(testsupport::ReadFile(Path("first.scr")), testsupport::ReadFile(Path("second.scr")));
  // The loaded board subscribes its list without writing it back.
  EXPECT_EQ(publications, std::vector<std::string>{"0 2 quiet"});
}

namespace {

// The names of the tasks a window is attached to, after a pass.
std::vector<std::string> TasksServing(DataManager& manager, platform::ui::WindowHandle view) {
  manager.Run();
  std::vector<std::string> names;
  for (const SchedulerTask* task : manager.Tasks())
    for (const auto handle : task->attachedViews())
      if (handle == view) names.push_back(task->name());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST_F(TradingViews, AnAccountViewKeepsTheOpenTradesTaskServedWhileItExists) {
  const std::vector<std::string> both{"Npp_AccountStatParam", "Npp_TradesParam"};
  // A new view, and one read from a screen file: each attaches both keys
  // once and leaves both when it goes.
  const fs::path saved = Path("account.xml");
  for (const bool loaded : {false, true}) {
    SCOPED_TRACE(loaded ? "loaded" : "new");
    platform::ui::WindowHandle handle;
    {
      CAccountView view;
      handle = view.Handle();
      if (loaded) {
        XML_Parser::Parser parser;
        std::unique_ptr<XML_Parser::Tag> tag(parser.ParseFile(saved));
        ASSERT_TRUE(tag);
        view.LoadXml(*tag);
      } else {
        view.OnInitialUpdate();
        XML_Parser::Writer writer;
        ASSERT_TRUE(writer.Open(saved));
        view.SaveViewXml(writer);
        ASSERT_TRUE(writer.Close());
      }
      EXPECT_EQ(TasksServing(manager, handle), both);
      // A refresh after a cancelled failure box attaches the view's own key
      // again, not the open trades a second time.
      dialogs->QueueAnswers({platform::ui::FaultAnswer::Cancel});
      faults = 1;
      const Npp_Table<QueryResponse::ACCOUNT_STATE> table;
      view.WindowProc(view_msg::kAccountState, 0, view_msg::Envelope(table).lparam());
      ASSERT_TRUE(view.Detached());
      EXPECT_EQ(TasksServing(manager, handle), std::vector<std::string>{"Npp_TradesParam"});
      view.OnCommand(grid_cmd::kRefresh);
      EXPECT_EQ(TasksServing(manager, handle), both);
    }
    EXPECT_TRUE(TasksServing(manager, handle).empty());
  }
}

TEST_F(TradingViews, AFailedUpdateRetriesOrDetachesUntilRefreshOrANewFilter) {
  CRatesView board;
  board.resize(500, 200);
  board.OnInitialUpdate();
  const auto first = Rates({{1, 1.2345}, {2, 135.2}});
  board.WindowProc(view_msg::kTable, 0, view_msg::Envelope(first).lparam());
  ASSERT_EQ(board.Grid()->GetRowCount(), 3);

  // The box comes once the send has returned; until it is answered the
  // board stays as it is. Retry fills again from the table that came last,
  // Cancel keeps what the last good fill wrote and detaches.
  struct Case {
    platform::ui::FaultAnswer answer;
    bool detached;
    double latest;       // the bid of the table that comes while the box waits
    const char* before;  // shown until the answer
    const char* after;
  };
  for (const Case& c : {Case{platform::ui::FaultAnswer::Retry, false, 1.2347, "1.2345", "1.2347"},
                        Case{platform::ui::FaultAnswer::Cancel, true, 1.2348, "1.2347", "1.2347"}}) {
    SCOPED_TRACE(c.detached ? "cancel" : "retry");
    dialogs->QueueAnswers({c.answer});
    const std::size_t boxes = dialogs->FaultCount();
    faults = 1;
    const auto moved = Rates({{1, 1.2346}, {2, 135.2}});
    EXPECT_EQ(board.WindowProc(view_msg::kTable, 0, view_msg::Envelope(moved).lparam()), 1);
    EXPECT_EQ(dialogs->FaultCount(), boxes) << "no box while the sender waits";
    EXPECT_TRUE(board.FailurePending());
    const auto latest = Rates({{1, c.latest}, {2, 135.2}});
    board.WindowProc(view_msg::kTable, 0, view_msg::Envelope(latest).lparam());
    EXPECT_EQ(board.Grid()->GetItemText(1, 2), c.before);
    QApplication::processEvents();
    ASSERT_EQ(dialogs->FaultCount(), boxes + 1);
    EXPECT_FALSE(board.FailurePending());
    const auto box = dialogs->Records().back();
    EXPECT_EQ(box.text, "Rates View Update Failure");
    EXPECT_GE(box.caption.size(), 6u);
    EXPECT_EQ(box.caption.substr(box.caption.size() - 6), " Error");
    EXPECT_EQ(board.Detached(), c.detached);
    EXPECT_EQ(board.Grid()->GetItemText(1, 2), c.after);
  }
  // Detached: updates pass it by.
  const auto later = Rates({{1, 1.3}});
  board.WindowProc(view_msg::kTable, 0, view_msg::Envelope(later).lparam());
  EXPECT_EQ(board.Grid()->GetItemText(1, 2), "1.2347");
  board.OnCommand(grid_cmd::kRefresh);
  EXPECT_FALSE(board.Detached());
  board.WindowProc(view_msg::kTable, 0, view_msg::Envelope(later).lparam());
  EXPECT_EQ(board.Grid()->GetItemText(1, 2), "1.3000");

  // A new filter attaches the view again too.
  dialogs->QueueAnswers({platform::ui::FaultAnswer::Cancel});
  faults = 1;
  board.WindowProc(view_msg::kTable, 0, view_msg::Envelope(later).lparam());
  QApplication::processEvents();
  ASSERT_TRUE(board.Detached());
  board.OnCommand(grid_cmd::kFilter);
  EXPECT_FALSE(board.Detached());
}

// A box that stays open as a modal one does (its own event loop), until the
// sender it watches has finished.
class OpenUntilDone : public platform::ui::DialogHandler {
 public:
  explicit OpenUntilDone(const std::atomic<int>& sends, const std::atomic<bool>& done)
      : m_sends(sends), m_done(done) {}
  platform::ui::FaultAnswer AskFault(const std::string&, const std::string& text) override {
    texts.push_back(text);
    // A box asked inside the send would wait here for a sender that waits
    // for it: give up after a while, so that fault shows as a failure.
    // A real box posts its own show and paint events, and those wake its
    // loop for the calls queued just before it opened; this one posts none,
    // so it delivers the queued calls itself.
    QElapsedTimer open;
    open.start();
    while (!m_done && open.elapsed() < 10000) {
      QCoreApplication::sendPostedEvents();
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    sendsWhenAnswered = m_sends.load();
    return platform::ui::FaultAnswer::Retry;
  }
  void ShowNotice(const std::string&, const std::string&, platform::ui::NoticeKind) override {}

  std::vector<std::string> texts;
  int sendsWhenAnswered = -1;

 private:
  const std::atomic<int>& m_sends;
  const std::atomic<bool>& m_done;
};

TEST_F(TradingViews, AFailedFillAsksAfterTheSendReturnedWhileTheSenderGoesOn) {
  CRatesView board;
  board.resize(500, 200);
  board.OnInitialUpdate();
  std::atomic<int> sends{0};
  std::atomic<bool> done{false};
  auto box = std::make_shared<OpenUntilDone>(sends, done);
  platform::ui::SetDialogHandler(box);
  faults = 1;
  constexpr int kSends = 20;
  // The data manager's thread: each send blocks until the board handled it.
  std::thread sender([&] {
    for (int i = 0; i < kSends; ++i) {
      const auto table = Rates({{1, 1.2000 + i * 0.0001}, {2, 135.2}});
      platform::ui::SendMessage(board.Handle(), view_msg::kTable, 0, view_msg::Envelope(table).lparam());
      ++sends;
    }
    done = true;
  });
  QElapsedTimer clock;
  clock.start();
  while ((!done || board.FailurePending()) && clock.elapsed() < 30000)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  sender.join();
  QApplication::processEvents();
  ASSERT_EQ(box->texts, std::vector<std::string>{"Rates View Update Failure"});
  EXPECT_EQ(box->sendsWhenAnswered, kSends) << "the failed send returned and the sender went on while the box was open";
  EXPECT_FALSE(board.Detached());
  EXPECT_EQ(board.Grid()->GetItemText(1, 2), "1.2019") << "Retry filled from the latest table";
  platform::ui::SetDialogHandler(dialogs);
}

TEST_F(TradingViews, TheBoardMarksFadesAndOpensOrdersFromItsCells) {
  std::vector<std::string> orders;
  ScopedSeam<OrderOpener> opener(SetOrderOpener, [&orders](QWidget*, int instrument, long long amount, bool sell,
                                                           int close) {
    orders.push_back(std::to_string(instrument) + (sell ? " sell " : " buy ") + std::to_string(amount) + " " +
                     std::to_string(close));
  });
  CRatesView board;
  board.OnInitialUpdate();
  const auto first = Rates({{1, 1.2345}, {2, 135.2}, {3, 9.5}});
  const auto moved = Rates({{1, 1.2346}, {2, 135.2}, {3, 9.5}});
  board.WindowProc(view_msg::kTable, 0, view_msg::Envelope(first).lparam());
  EXPECT_FALSE(board.FadePending());
  board.WindowProc(view_msg::kTable, 0, view_msg::Envelope(moved).lparam());
  EXPECT_TRUE(board.FadePending());
  EXPECT_EQ(board.Grid()->GetItemImage(1, 2), 2);
  EXPECT_EQ(board.Grid()->GetItemBkColour(1, 2), trading::RatesBoardModel::kRoseBackground);
  EXPECT_EQ(board.Grid()->GetRowCount(), 3);  // instrument 3 is not on the board
  EXPECT_EQ(board.Grid()->GetItemText(2, 4), "2.0000");  // the day's high

  for (const auto& [row, col] : std::vector<std::pair<int, int>>{{2, 2}, {1, 3}, {2, 1}, {0, 2}, {2, 0}, {3, 2}})
    board.OpenOrderAt(row, col);
  EXPECT_EQ(orders, (std::vector<std::string>{"2 sell 0 0", "1 buy 0 0"}));
}

TEST_F(TradingViews, ATickViewWithoutAKnownInstrumentStaysUnattachedUntilOneIsChosen) {
  std::string answer;
  ScopedSeam<InstrumentChooser> chooser(SetInstrumentChooser, [&answer](QWidget*) { return answer; });
  for (const char* label : {"", "XAU|USD"}) {
    SCOPED_TRACE(label);
    answer = label;
    CTickView view;
    // A font larger than the one the column widths were chosen for.
    QFont font = view.font();
    font.setPointSize(11);
    view.setFont(font);
    view.OnInitialUpdate();
    EXPECT_EQ(view.Instrument(), 0);
    EXPECT_EQ(view.CaptionText(), view.GetTitle());
    answer = "USD|JPY";
    ASSERT_TRUE(view.ChooseInstrument());
    EXPECT_EQ(view.Instrument(), 2);
    EXPECT_EQ(view.CaptionText(), view.GetTitle() + " USD|JPY");
    const view_msg::TickPrices tick{OleDateTime(2026, 12, 14, 10, 0, 0), 109.5, 109.52};
    view.WindowProc(view_msg::kTable, 0, view_msg::Envelope(tick).lparam());
    ASSERT_EQ(view.List()->topLevelItemCount(), 1);
    EXPECT_EQ(view.List()->topLevelItem(0)->text(0), "10:00:00");
    EXPECT_EQ(view.List()->topLevelItem(0)->text(1), "109.50");
    // Every cell shows its text whole within the margins the list draws:
    // two spaces after the text, two before it (one in the first column).
    const QFontMetrics metrics(view.List()->font());
    const int space = metrics.horizontalAdvance(' ');
    for (int c = 0; c < 3; ++c)
      EXPECT_LE(metrics.horizontalAdvance(view.List()->topLevelItem(0)->text(c)) + (c == 0 ? 3 : 4) * space,
                view.List()->columnWidth(c))
          << "column " << c;
  }
}

// Views read from a screen while the program knows no instrument list (a
// start that got none): the board subscribes nothing and the tick view
// attaches to nothing. When the list comes, each takes it as a start with
// the list does: the board every instrument, subscribed and shown, the tick
// view the first; a board whose file names its instruments keeps them.
TEST_F(TradingViews, ViewsReadBeforeTheListCameTakeItWhenItComes) {
  const auto list = ClientData::instance().Instruments().Current()->instruments;
  ClientData::instance().Instruments().Clear();
  const auto read = [](CVelmoraView& view, const char* xml) {
    std::unique_ptr<XML_Parser::Tag> tag(XML_Parser::Parser().ParseString(std::string("<?xml version=\"1.0\"?>\n") + xml));
    ASSERT_TRUE(tag);
    view.LoadXml(*tag);
  };
  CRatesView board, named;
  read(board, "<View type=\"6\" name=\"Table_RATES\"></View>");
  read(named, "<View type=\"6\" name=\"Table_RATES\"><TableParams><TableFilter><instruments>"
              "<instrument>2</instrument></instruments></TableFilter></TableParams></View>");
  CTickView ticks;
  read(ticks, "<View type=\"10\" name=\"Ticks\"></View>");
  EXPECT_EQ(publications, (std::vector<std::string>{"0 0 quiet", "0 1 quiet"}));
  EXPECT_EQ(ticks.Instrument(), 0);
  EXPECT_TRUE(TasksServing(manager, ticks.Handle()).empty());

  ClientData::instance().Instruments().Replace(list);
  for (CVelmoraView* view : std::initializer_list<CVelmoraView*>{&board, &named, &ticks}) view->OnInstrumentsArrived();
  EXPECT_EQ(publications, (std::vector<std::string>{"0 0 quiet", "0 1 quiet", "0 3 publish"}));
  EXPECT_EQ(board.GetTableFilter()->Instruments().Ids(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(named.GetTableFilter()->Instruments().Ids(), std::vector<int>{2});
  const auto rates = Rates({{1, 1.2345}, {2, 135.2}, {3, 9.5}});
  board.WindowProc(view_msg::kTable, 0, view_msg::Envelope(rates).lparam());
  EXPECT_EQ(board.Grid()->GetRowCount(), 4) << "every instrument under the header";
  EXPECT_EQ(ticks.Instrument(), 1);
  EXPECT_EQ(TasksServing(manager, ticks.Handle()).size(), 1u);

  for (CVelmoraView* view : std::initializer_list<CVelmoraView*>{&board, &named, &ticks}) view->OnInstrumentsArrived();
  EXPECT_EQ(publications.size(), 3u) << "once";
}

TEST(AccessRightsDialog, MismatchesKeepTheDialogOpenAndTheEditsTakeOnlyWindows1251) {
  auto dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  ScopedSeam<std::shared_ptr<platform::ui::DialogHandler>> seam(platform::ui::SetDialogHandler, dialogs);
  struct Case {
    const char* view;
    const char* viewConfirm;
    const char* trading;
    const char* tradingConfirm;
    bool accepted;
  };
  for (const Case& c : {Case{"abc", "ABC", "x", "x", false}, Case{"a", "b", "c", "d", false},
                        Case{"a", "a", "Secret", "secret", false}, Case{"", "", "", "", true},
                        Case{"пароль", "пароль", "t", "t", true}}) {
    SCOPED_TRACE(std::string(c.view) + "/" + c.trading);
    Dlg_AccountAccessRights dialog(nullptr);
    dialog.Edit(1210)->setText(QString::fromUtf8(c.view));
    dialog.Edit(1211)->setText(QString::fromUtf8(c.viewConfirm));
    dialog.Edit(1212)->setText(QString::fromUtf8(c.trading));
    dialog.Edit(1213)->setText(QString::fromUtf8(c.tradingConfirm));
    const std::size_t boxes = dialogs->Records().size();
    dialog.accept();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(dialogs->Records().size(), boxes + (c.accepted ? 0 : 1));
    if (c.accepted) {
      EXPECT_EQ(dialog.ViewPassword(), c.view);
      dialog.Clear();
      EXPECT_TRUE(dialog.ViewPassword().empty());
      EXPECT_TRUE(dialog.Edit(1212)->text().isEmpty());
    }
  }
  // Both pairs wrong: the view-only one is named.
  EXPECT_NE(dialogs->Records()[1].text.find("инвестора"), std::string::npos);
  // A character windows-1251 has no byte for is refused by the edit.
  Dlg_AccountAccessRights dialog(nullptr);
  dialog.Edit(1212)->setText("ab");
  QString typed = QString::fromUtf8("ab\u4e2d");
  int at = 0;
  EXPECT_EQ(dialog.Edit(1212)->validator()->validate(typed, at), QValidator::Invalid);
}

// OK sends the passwords on a worker: the dialog says they are on their
// way (its OK greyed) and stays live; the answer closes it and its box
// tells how it went.
TEST(AccessRightsDialog, ThePasswordsGoOnAWorkerAndTheAnswerClosesTheDialog) {
  auto dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  ScopedSeam<std::shared_ptr<platform::ui::DialogHandler>> seam(platform::ui::SetDialogHandler, dialogs);
  const auto server = trading_road::StartDealer("account 1001 secret number=123456 kind=2 access=0\n");
  ASSERT_TRUE(server);
  SessionManager session;
  LogonInfo info;
  bool loggedOn = false;
  testsupport::OffTheWindowThread([&] { loggedOn = trading_road::LogonTo(session, *server, "1001", "secret", &info); });
  ASSERT_TRUE(loggedOn);
  bool sending = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<Dlg_AccountAccessRights*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    for (const int id : {1210, 1211}) dialog->Edit(id)->setText("view");
    for (const int id : {1212, 1213}) dialog->Edit(id)->setText("trade");
    dialog->accept();
    sending = dialog->Sending() && dialog->isVisible() && !dialog->findChild<QPushButton*>("1")->isEnabled();
  });
  RunAccountAccessRights(nullptr, session);
  EXPECT_TRUE(sending);
  const auto records = dialogs->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "Пароли доступа ко счету успешно изменены!");
  session.Disconnect();
  EXPECT_TRUE(trading::WaitForOneShotWorkers(10000));
}

TEST(SelectInstrumentDialog, ListsTheLabelsInOrderAndGivesNothingWhenCancelled) {
  ClientData::instance().Instruments().Clear();
  {
    Dlg_SelectInstrument empty(nullptr);
    empty.accept();
    EXPECT_EQ(empty.Result(), "");
  }
  std::vector<Npp_Instrument> instruments;
  for (const char* label : {"USD|JPY", "EUR|USD"}) {
    Npp_Instrument instrument(static_cast<int>(instruments.size()) + 1);
    instrument.m_label = label;
    instruments.push_back(instrument);
  }
  ClientData::instance().Instruments().Replace(instruments);
  Dlg_SelectInstrument dialog(nullptr);
  ASSERT_EQ(dialog.Combo()->count(), 2);
  EXPECT_EQ(dialog.Combo()->itemText(0).toStdString(), "USD|JPY");
  dialog.reject();
  EXPECT_EQ(dialog.Result(), "");
  dialog.accept();
  EXPECT_EQ(dialog.Result(), "USD|JPY");
  ClientData::instance().Instruments().Clear();
}

}  // namespace

namespace {

// A grid that lists the data cells it draws.
class CountingGrid : public platform::grid::CGridCtrl {
 public:
  bool DrawCell(platform::gdi::Dc& dc, int row, int col, platform::gdi::RECT rect, bool erase,
                bool printing) override {
    drawn.emplace_back(row, col);
    return CGridCtrl::DrawCell(dc, row, col, rect, erase, printing);
  }
  std::vector<std::pair<int, int>> drawn;
};

// The viewport's pixels as its window's backing store holds them (null
// where the platform keeps them elsewhere).
QImage Shown(QWidget& viewport) {
  QBackingStore* store = viewport.window()->backingStore();
  const auto* image = store ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr;
  if (!image) return {};
  const QPoint at = viewport.mapTo(viewport.window(), QPoint(0, 0));
  return image->copy(QRect(at, viewport.size())).convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST(BoardRepaint, OnlyTheCellsThatChangedAreDrawnAndTheyLookAsInAWholePaint) {
  CountingGrid grid;
  grid.SetColumnCount(3);
  grid.SetFixedRowCount(0);
  grid.resize(320, 200);
  trading::TableRows rows(3);
  rows.SetRowCount(5);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 3; ++c) rows.SetText(r, c, std::to_string(r) + "/" + std::to_string(c));
  PaintChangedRows(grid, rows);  // a new row count: the whole grid
  grid.show();
  Settle();
  ASSERT_FALSE(grid.drawn.empty());
  ASSERT_EQ(grid.GetItemText(4, 2), "4/2");

  const int w = grid.viewport()->width(), h = grid.viewport()->height();
  platform::gdi::QImageDc kept(w, h);
  grid.PaintTo(kept);
  grid.drawn.clear();
  struct Change {
    int row, col;
    const char* text;
    platform::gdi::COLORREF background;
    int picture;
  };
  // A text, a mark (colour and picture) alone, and nothing at all.
  for (const Change& change : {Change{2, 1, "changed", trading::kGridColour, -1}, Change{3, 2, "3/2", 0x00C0FF, 2},
                               Change{1, 1, "1/1", trading::kGridColour, -1}}) {
    SCOPED_TRACE(change.text);
    grid.drawn.clear();
    trading::TableCell& cell = rows.At(change.row, change.col);
    cell.text = change.text;
    cell.background = change.background;
    cell.picture = change.picture;
    PaintChangedRows(grid, rows);
    Settle();
    using Cells = std::vector<std::pair<int, int>>;
    const Cells expected = change.row == 1 ? Cells{} : Cells{{change.row, change.col}};
    EXPECT_EQ(grid.drawn, expected);
    // The cell painted alone over the earlier picture gives what a whole
    // paint gives.
    platform::gdi::RECT rect;
    ASSERT_TRUE(grid.GetCellRect(change.row, change.col, rect));
    const int saved = kept.SaveDC();
    kept.IntersectClipRect(rect.left, rect.top, rect.right + 1, rect.bottom + 1);
    grid.PaintTo(kept);
    kept.RestoreDC(saved);
    platform::gdi::QImageDc whole(w, h);
    grid.PaintTo(whole);
    EXPECT_EQ(kept.image(), whole.image());
    // And the viewport shows it so.
    const QImage shown = Shown(*grid.viewport());
    if (!shown.isNull()) {
      EXPECT_TRUE(shown == whole.image());
    }
  }
  // Neighbours in a row are asked for as one rectangle, cells apart as two:
  // either way exactly the changed cells are drawn.
  grid.drawn.clear();
  for (const auto& [row, col] : std::vector<std::pair<int, int>>{{0, 0}, {0, 2}, {4, 0}, {4, 1}, {4, 2}})
    rows.At(row, col).text = "again " + std::to_string(row) + "/" + std::to_string(col);
  PaintChangedRows(grid, rows);
  Settle();
  std::vector<std::pair<int, int>> drawn = grid.drawn;
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn, (std::vector<std::pair<int, int>>{{0, 0}, {0, 2}, {4, 0}, {4, 1}, {4, 2}}));
  platform::gdi::QImageDc whole(w, h);
  grid.PaintTo(whole);
  const QImage shown = Shown(*grid.viewport());
  ASSERT_FALSE(shown.isNull());
  EXPECT_TRUE(shown == whole.image());
}

// Grids of other sizes paint one after another on the same surface, larger
// than some of their viewports and holding another grid's pixels: each
// viewport still shows what a whole paint of its own grid gives, after a
// whole paint and after a change of one cell.
TEST(BoardRepaint, GridsOfOtherSizesEachShowTheirOwnWholePaint) {
  struct Board {
    int width, height;
    trading::TableRows rows{3};
  };
  Board boards[] = {{320, 200}, {520, 90}, {150, 380}};
  CountingGrid grids[3];
  for (int g = 0; g < 3; ++g) {
    grids[g].SetColumnCount(3);
    grids[g].SetFixedRowCount(0);
    grids[g].resize(boards[g].width, boards[g].height);
    boards[g].rows.SetRowCount(4 + 3 * g);
    for (int r = 0; r < boards[g].rows.RowCount(); ++r)
      for (int c = 0; c < 3; ++c) {
        trading::TableCell& cell = boards[g].rows.At(r, c);
        cell.text = std::to_string(g) + ":" + std::to_string(r) + "/" + std::to_string(c);
        if (g == 1) cell.background = 0x00C0FF;
      }
    PaintChangedRows(grids[g], boards[g].rows);
    grids[g].show();
  }
  Settle();
  const auto check = [&](int g) {
    SCOPED_TRACE(g);
    QWidget& viewport = *grids[g].viewport();
    platform::gdi::QImageDc whole(viewport.width(), viewport.height());
    grids[g].PaintTo(whole);
    const QImage shown = Shown(viewport);
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(shown == whole.image());
    // Drawn on a larger device that another grid painted first, the
    // viewport's part is the same.
    platform::gdi::QImageDc larger(viewport.width() + 40, viewport.height() + 60);
    grids[(g + 1) % 3].PaintTo(larger);
    grids[g].PaintTo(larger, viewport.width(), viewport.height());
    EXPECT_TRUE(larger.image().copy(0, 0, viewport.width(), viewport.height()) == whole.image());
  };
  for (int g = 0; g < 3; ++g) check(g);
  for (int g : {0, 2, 1}) {
    boards[g].rows.At(1, 1).text = "changed";
    grids[g].drawn.clear();
    PaintChangedRows(grids[g], boards[g].rows);
    Settle();
    EXPECT_EQ(grids[g].drawn, (std::vector<std::pair<int, int>>{{1, 1}}));
    for (int other = 0; other < 3; ++other) check(other);
  }
}
