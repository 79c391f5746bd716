// The chat against the local dealing server in-process: the session's logon
// and nick, the view's messages, rooms and sending, the dialogs' queries.
// Every query goes on a worker: the windows stay live while the server
// holds an answer (the suites fail any wait for the server that holds the
// window's thread), and each answer is told when it comes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTimer>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "chat/core/chat_text.h"
#include "chat/core/smiley_table.h"
#include "chat/ui/chat_asks.h"
#include "chat/ui/chat_dialogs.h"
#include "chat/ui/chat_view.h"
#include "chat/ui/smiley_text_wnd.h"
#include "data/chat_session.h"
#include "data/data_manager.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/writer.h"
#include "platform/net/address.h"
#include "platform/ui/dialogs.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "tests/support/test_support.h"
#include "tools/corvant-dealer/server/dealer.h"

namespace {

const char* kChatData = R"DATA(
account demo demo number=100001
account other other number=100002
chat-user demo id=77 nick=bob colour=FF8000 special=1 autologin=1
chat-user other id=78 nick=alice
chat-room 5 Traders owner=bob
chat-room 6 Others owner=alice
chat-message 0 alice "привет :-)"
chat-message 0 carol hi kind=1
chat-message 0 alice Traders kind=3
)DATA";

class ChatRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto data = dealer::ParseDealerData(std::string(kChatData) + extra, error);
    ASSERT_TRUE(data) << error;
    server = std::make_unique<dealer::Dealer>(std::move(*data));
    ASSERT_TRUE(server->Start());
    bool loggedOn = false;
    testsupport::OffTheWindowThread([&] {
      SessionManager& session = SessionManager::Global();
      loggedOn = session.SetServer(platform::net::kLoopback, server->Port(), 5000) &&
                 session.Logon("demo", "demo", 0, &LogonInfo::Global());
    });
    ASSERT_TRUE(loggedOn);
    SmileyTable::Global().loadPictures();
    ChatSession::Global().reset();
    chat_ui::RegisterChat();
    ChatSession::SetPrompt([this](const std::string&, const std::string&, const std::string&) -> std::optional<std::string> {
      ++prompts;
      if (answers.empty()) return std::nullopt;
      std::string next = answers.front();
      answers.pop_front();
      return next;
    });
    previous = platform::ui::SetDialogHandler(dialogs);
  }
  void TearDown() override {
    OpenGates();
    // The answers still awaited end with the session, and are told here,
    // not in the next test.
    SessionManager::Global().Disconnect();
    EXPECT_TRUE(QTest::qWaitFor([] { return chat_ui::AsksInFlight() == 0; }, 10000));
    platform::ui::SetDialogHandler(previous);
    ChatSession::SetPrompt({});
    chat_ui::SetDialogRunner({});
    ChatSession::Global().reset();
  }
  // The chat user's data, as the start-up asks it (off the window's thread).
  void FetchUserInfo() {
    testsupport::OffTheWindowThread([] { ChatSession::Global().fetchUserInfo(); });
  }
  // What a continuation of the session was told, once it was.
  template <class Start>
  std::optional<bool> Told(Start start) {
    auto told = std::make_shared<std::optional<bool>>();
    start([told](bool in) { *told = in; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return told->has_value(); }, 10000));
    return *told;
  }
  // Until the chat's queries were answered.
  static bool Answered() {
    return QTest::qWaitFor([] { return chat_ui::AsksInFlight() == 0; }, 10000);
  }
  // The dealer holds its answers to that query until the gates open.
  void Gate(std::uint32_t number) {
    server->SetQueryHandler(number, [gate = gate](const dealer::QueryContext&) -> std::optional<dealer::QueryReply> {
      // Not for ever: a window that waited for it would hold the test.
      std::unique_lock lock(gate->lock);
      gate->changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate->open; });
      return std::nullopt;
    });
  }
  void OpenGates() {
    {
      std::lock_guard lock(gate->lock);
      gate->open = true;
    }
    gate->changed.notify_all();
  }
  // The parameters the dealer logged for a chat query, "" when none came.
  std::vector<std::string> Logged(int number) {
    std::vector<std::string> lines;
    const std::string prefix = "chat " + std::to_string(number) + ":";
    for (const std::string& line : server->LogLines())
      if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    return lines;
  }
  // The views made in `body` with a data manager running for them.
  void WithDataManager(const std::function<void()>& body) {
    FetchUserInfo();
    DataManager manager;
    CVelmoraView::SetDataManager(&manager);
    manager.AddBuiltinTasks(platform::ui::kNoWindow);
    manager.Start();
    running = &manager;
    body();
    running = nullptr;
    manager.Shutdown();
    CVelmoraView::SetDataManager(nullptr);
  }
  // The chat's tasks on the running data manager's list once what the views
  // queued was carried out (a whole pass later; the views' thread keeps
  // handling the sends meanwhile).
  int ChatTasks() {
    const std::uint64_t after = running->PassesEnded() + 2;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          running->Wake();
          return running->PassesEnded() >= after;
        },
        5000));
    int n = 0;
    for (const std::string& name : running->TaskNames()) n += name == "Npp_ChatParam" || name == "Npp_ChatUsersParam";
    return n;
  }
  std::vector<std::string> Notices() {
    std::vector<std::string> out;
    for (const auto& r : dialogs->Records()) out.push_back(r.caption + "|" + r.text);
    return out;
  }

  struct Gates {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
  };
  std::shared_ptr<Gates> gate = std::make_shared<Gates>();
  std::string extra;
  DataManager* running = nullptr;  // during WithDataManager
  std::unique_ptr<dealer::Dealer> server;
  std::shared_ptr<platform::ui::ScriptedDialogs> dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  std::shared_ptr<platform::ui::DialogHandler> previous;
  std::deque<std::string> answers;
  int prompts = 0;
};

TEST_F(ChatRoad, UserInfoAndAutomaticLogon) {
  ChatSession& chat = ChatSession::Global();
  FetchUserInfo();
  EXPECT_EQ(chat.nick(), "bob");
  EXPECT_EQ(chat.colour(), 0x0080FFu);  // FF8000: red FF, green 80
  EXPECT_TRUE(chat.specialMessages());
  EXPECT_TRUE(chat.autoLogin());
  EXPECT_FALSE(chat.latestOnTop());
  EXPECT_EQ(chat.chatUserId(), 0);  // only the logon gives the id
  EXPECT_EQ(Told([&](auto done) { chat.canAutoEnter(done); }), true);
  EXPECT_EQ(chat.chatUserId(), 77);
  EXPECT_EQ(Logged(2005).size(), 1u);
  // Logged on: no query more.
  EXPECT_EQ(Told([&](auto done) { chat.canAutoEnter(done); }), true);
  EXPECT_EQ(Logged(2005).size(), 1u);
  EXPECT_EQ(prompts, 0);
  EXPECT_TRUE(Notices().empty());
}

TEST_F(ChatRoad, ABanKeepsTheUserOutSilentlyOrWithItsBox) {
  ChatSession& chat = ChatSession::Global();
  chat.setNick("bob");
  chat.setAutoLogin(true);
  server->SetQueryHandler(2005, [](const dealer::QueryContext&) {
    dealer::QueryReply reply;
    reply.number = 2005;
    std::string error;
    dealer::SetTypedRows(reply, {{{"userid", "90"}, {"banned", "1"}}}, error);
    return std::optional<dealer::QueryReply>(reply);
  });
  EXPECT_EQ(Told([&](auto done) { chat.canAutoEnter(done); }), false);
  EXPECT_EQ(chat.chatUserId(), 0);
  EXPECT_TRUE(Notices().empty());
  EXPECT_EQ(Told([&](auto done) { chat.ensureLoggedOn(done); }), false);
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0], "Чат|Для вашего счета вход в чат закрыт");
}

TEST_F(ChatRoad, ANickIsAskedUntilTheServerTakesOneOrTheUserCancels) {
  ChatSession& chat = ChatSession::Global();
  // Cancelled at once: nothing sent.
  EXPECT_EQ(Told([&](auto done) { chat.ensureLoggedOn(done); }), false);
  EXPECT_EQ(prompts, 1);
  EXPECT_TRUE(Logged(2002).empty());
  EXPECT_TRUE(Logged(2005).empty());
  // A taken nick: its box, and the prompt again; then a free one.
  answers = {"alice", "dave"};
  EXPECT_EQ(Told([&](auto done) { chat.ensureLoggedOn(done); }), true);
  EXPECT_EQ(prompts, 3);
  EXPECT_EQ(Logged(2002), (std::vector<std::string>{" alice", " dave"}));
  EXPECT_EQ(Notices(), (std::vector<std::string>{"Такой ник уже занят|alice", "Ник упешно зарегистрирован|dave"}));
  EXPECT_EQ(chat.nick(), "dave");
  EXPECT_EQ(chat.chatUserId(), 77);
}

TEST_F(ChatRoad, TheViewShowsTheRoomAndSendsCleanedTexts) {
  WithDataManager([&] {
    CChatView view;
    view.resize(800, 600);
    view.OnInitialUpdate();
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Entered(); }, 5000));
    EXPECT_EQ(view.CaptionText(), "Чат. Главная комната");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Messages()->list().rowCount() == 3; }, 5000));
    const RichListCtrl& l = view.Messages()->list();
    EXPECT_EQ(l.cellText(0, 1), "alice:");
    EXPECT_EQ(l.cellText(0, 2), "привет :-)");
    EXPECT_EQ(l.cellText(1, 1), "Пришел:");
    EXPECT_EQ(l.cellText(2, 1), "Приглашает:");
    EXPECT_EQ(l.cellText(2, 2), "alice в комнату: Traders");  // the room from the text field, its colon kept with its word

    // Only angle brackets and blanks: nothing goes.
    view.Input()->setText(" <> < ");
    view.SendInput();
    EXPECT_TRUE(Logged(2006).empty());
    view.Input()->setText("x ]:-> <b>y</b>");
    view.SendInput();
    ASSERT_TRUE(Answered());
    EXPECT_EQ(Logged(2006), (std::vector<std::string>{" 77|0|0|x ]:-> by/b"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return l.rowCount() == 4; }, 5000));
    EXPECT_EQ(l.cellText(3, 2), "x ]:-> by/b");

    // A private message chosen but "Privately" left unchecked goes to all.
    view.OnPrivateMessage(78, "alice");
    EXPECT_EQ(view.Input()->text().toStdString(), "@alice:");
    view.Input()->setText(view.Input()->text() + " hi");
    view.SendInput();
    ASSERT_TRUE(Answered());
    EXPECT_EQ(Logged(2006).back(), " 77|0|0|@alice: hi");
    view.OnPrivateMessage(78, "alice");
    view.Privately()->setChecked(true);
    view.SendInput();
    ASSERT_TRUE(Answered());
    EXPECT_EQ(Logged(2006).back(), " 77|0|78|@alice:");
    EXPECT_FALSE(view.Privately()->isChecked());
    EXPECT_EQ(view.Addressee(), 0);

    // A room change empties the users and the input at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Users()->count() > 0; }, 5000));
    view.Input()->setText("draft");
    view.ChangeRoom(5, "Traders", true);
    EXPECT_EQ(view.Users()->count(), 0);
    EXPECT_TRUE(view.Input()->text().isEmpty());
    EXPECT_EQ(view.CaptionText(), "Чат. Комната Traders");

    // Room 5 comes back from the saved screen.
    XML_Parser::Writer writer;
    testsupport::TempDir dir;
    const std::string file = (dir.path() / "view.xml").string();
    ASSERT_TRUE(writer.Open(file));
    view.SaveViewXml(writer);
    writer.Close();
    XML_Parser::Parser parser;
    std::unique_ptr<XML_Parser::Tag> element(parser.ParseFile(file));
    ASSERT_TRUE(element);
    CChatView again;
    again.LoadXml(*element);
    EXPECT_EQ(again.Room().m_roomId, 5);
    EXPECT_EQ(again.Room().m_roomName, "Traders");
    EXPECT_EQ(again.CaptionText(), "Чат. Комната Traders");

    // A width of zero leaves the panes' proportion alone.
    QSplitter* splitter = view.findChild<QSplitter*>();
    const QList<int> before = splitter->sizes();
    view.resize(0, 600);
    view.resize(800, 600);
    const QList<int> after = splitter->sizes();
    EXPECT_NEAR(double(after[0]) / (after[0] + after[1]), double(before[0]) / (before[0] + before[1]), 0.02);
  });
}

// A chat whose screen is left gives up both tasks (an idle terminal serves
// no room nobody looks at) and takes them back, with the room whole, when
// it is shown again; a room changed meanwhile is the one taken.
TEST_F(ChatRoad, AChatNotShownGivesUpItsTasksAndTakesThemBackWhenShown) {
  WithDataManager([&] {
    QWidget screen;
    screen.resize(800, 600);
    auto* view = new CChatView;
    view->setParent(&screen);
    view->resize(800, 600);
    view->OnInitialUpdate();
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->Messages()->list().rowCount() == 3; }, 5000));
    ASSERT_TRUE(Answered());
    EXPECT_EQ(ChatTasks(), 2);

    screen.hide();  // another screen chosen
    EXPECT_EQ(ChatTasks(), 0);
    EXPECT_EQ(view->Messages()->list().rowCount(), 3) << "what it showed stays";
    const std::size_t asked = Logged(2003).size();
    screen.show();
    EXPECT_EQ(ChatTasks(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Logged(2003).size() > asked; }, 5000));
    EXPECT_EQ(Logged(2003).back(), " 77|0|0") << "the room asked whole";

    screen.hide();
    view->ChangeRoom(5, "Traders", true);
    EXPECT_EQ(ChatTasks(), 0) << "nothing taken while hidden";
    screen.show();
    EXPECT_EQ(ChatTasks(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Logged(2003).back() == " 77|5|0"; }, 5000));
  });
}

// "Приватно" shows whole at the strip's right edge in the desktop's font,
// a larger one too, and the input line gives way to it.
TEST_F(ChatRoad, ThePrivatelyBoxShowsItsWholeText) {
  WithDataManager([&] {
    CChatView view;
    view.resize(500, 300);
    view.OnInitialUpdate();
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Entered(); }, 5000));
    QCheckBox* box = view.Privately();
    const QFont standard = view.font();
    for (const int pixels : {0, 15, 18}) {
      SCOPED_TRACE("font of " + std::to_string(pixels) + " pixels");
      QFont font = standard;
      if (pixels) font.setPixelSize(pixels);
      view.setFont(font);
      view.resize(501 + pixels, 300);  // laid out again in it
      QStyleOptionButton option;
      option.initFrom(box);
      option.text = box->text();
      const QRect text = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
      EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(box->text()), text.width());
      EXPECT_LE(box->geometry().right(), view.width() - 1);
      EXPECT_LE(view.Input()->geometry().right(), box->geometry().left() - 1);
      EXPECT_GT(view.Input()->width(), 100);
    }
  });
}

TEST_F(ChatRoad, DialogsAskTheirQueries) {
  ChatSession& chat = ChatSession::Global();
  FetchUserInfo();
  ASSERT_EQ(Told([&](auto done) { chat.logon(true, done); }), true);

  Dlg_ChatGotoRoom go("");
  // The common room is there at once; the server's rooms as they come.
  EXPECT_TRUE(go.Loading());
  ASSERT_EQ(go.List()->topLevelItemCount(), 1);
  EXPECT_EQ(go.Status()->text().toStdString(), "Список комнат: запрашивается...");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !go.Loading(); }, 5000));
  EXPECT_EQ(go.Status()->text().toStdString(), "Список комнат:");
  ASSERT_EQ(go.List()->topLevelItemCount(), 3);
  EXPECT_EQ(go.List()->topLevelItem(0)->text(1).toStdString(), "SYSTEM");
  go.List()->setCurrentItem(go.List()->topLevelItem(0));
  go.accept();
  EXPECT_EQ(go.result(), QDialog::Accepted);
  EXPECT_EQ(go.m_roomId, 0);
  EXPECT_EQ(go.m_roomOwner, "SYSTEM");
  Dlg_ChatGotoRoom invite("Пригласить alice в комнату");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !invite.Loading(); }, 5000));
  EXPECT_EQ(invite.List()->topLevelItemCount(), 2);  // no common room
  invite.accept();  // nothing chosen: the box, still open
  EXPECT_NE(invite.result(), QDialog::Accepted);
  EXPECT_EQ(Notices().back(), "Error|Комната не выбрана");

  // Only the user's own rooms; a double click asks as the button does.
  Dlg_ChatDelRoom del;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !del.Loading(); }, 5000));
  ASSERT_EQ(del.List()->topLevelItemCount(), 1);
  EXPECT_EQ(del.List()->topLevelItem(0)->text(0).toStdString(), "Traders");
  del.List()->setCurrentItem(del.List()->topLevelItem(0));
  dialogs->QueueQuestionAnswers({platform::ui::BoxAnswer::No, platform::ui::BoxAnswer::Yes});
  emit del.List()->itemDoubleClicked(del.List()->topLevelItem(0), 0);
  EXPECT_EQ(del.List()->topLevelItemCount(), 1);
  del.DeleteSelected();
  ASSERT_TRUE(Answered());
  EXPECT_EQ(del.List()->topLevelItemCount(), 0);
  EXPECT_EQ(Logged(2011), (std::vector<std::string>{" 77|5"}));

  chat.setNick("");
  Dlg_ChatDelRoom none;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !none.Loading(); }, 5000));
  EXPECT_EQ(none.List()->topLevelItemCount(), 0);
  chat.setNick("bob");

  // The settings: saved on the server; the order setting changes.
  Dlg_ChatSettings settings;
  settings.findChild<QCheckBox*>("1219")->setChecked(true);
  settings.accept();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !settings.Saving(); }, 5000));
  EXPECT_EQ(settings.result(), QDialog::Accepted);
  EXPECT_TRUE(settings.SettingsSaved());
  EXPECT_EQ(Logged(2007), (std::vector<std::string>{" 77|1|FF8000|1|1"}));
  EXPECT_TRUE(chat.latestOnTop());
}

// A message's answer that does not come as sent: the view never waits for
// it. The line is empty at once and takes the next text, the caption and
// the line say that the message is on its way, and the outcome is told
// when it comes: a message the room shows was delivered, whatever became
// of its answer (lost on the line here, its wait ends with the row, not
// with its 100-s time-out); a refusal is told in its box.
TEST_F(ChatRoad, AMessageIsToldByItsAnswerOrByTheRoomShowingIt) {
  struct Case {
    const char* name;
    bool lost;  // else refused
  };
  for (const Case& c : {Case{"answer lost", true}, Case{"refused", false}}) {
    SCOPED_TRACE(c.name);
    WithDataManager([&] {
      CChatView view;
      view.resize(800, 600);
      view.OnInitialUpdate();
      view.show();
      const RichListCtrl& l = view.Messages()->list();
      ASSERT_TRUE(QTest::qWaitFor([&] { return view.Entered() && l.rowCount() >= 3; }, 5000));
      const int rows = l.rowCount();
      if (c.lost) {
        dealer::ReplyFault fault;
        fault.commandId = cmdTransparent;
        fault.queryNumber = 2006;
        server->AddFault(fault);
      } else {
        server->SetQueryHandler(2006, [](const dealer::QueryContext&) {
          dealer::QueryReply reply;
          reply.number = 2006;
          std::string error;
          dealer::SetTypedRows(reply, {{{"Value", "0"}}}, error);
          return std::optional<dealer::QueryReply>(reply);
        });
      }
      const std::string text = std::string("anyone here? ") + c.name;
      view.Input()->setText(QString::fromStdString(text));
      view.SendInput();
      EXPECT_EQ(view.MessagesSending(), 1);
      EXPECT_TRUE(view.Input()->text().isEmpty());
      EXPECT_EQ(view.Input()->placeholderText().toStdString(), "Сообщение отправляется...");
      EXPECT_EQ(view.CaptionText(), "Чат. Главная комната — отправка сообщения...");
      QTest::keyClicks(view.Input(), "next");
      EXPECT_EQ(view.Input()->text().toStdString(), "next");

      ASSERT_TRUE(Answered()) << "the wait ended with its answer or its row";
      EXPECT_EQ(view.MessagesSending(), 0);
      EXPECT_EQ(view.CaptionText(), "Чат. Главная комната");
      EXPECT_TRUE(view.Input()->placeholderText().isEmpty());
      EXPECT_EQ(view.Input()->text().toStdString(), "next");
      if (c.lost) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return l.rowCount() == rows + 1; }, 5000));
        EXPECT_EQ(l.cellText(rows, 2), text);
        EXPECT_TRUE(Notices().empty());
      } else {
        EXPECT_EQ(Notices(), (std::vector<std::string>{"Error|Ошибка передачи сообщения"}));
        EXPECT_EQ(l.rowCount(), rows);
      }
      view.Input()->clear();
    });
    server->SetQueryHandler(2006, nullptr);
  }
}

// While the server holds an answer, whichever query it is, the window that
// asked says so and stays live (its timers run, the keys reach it), and
// the answer is shown once it comes. A wait on the window's thread would
// fail the test (the suites' check) or hold it until the dealer lets go.
TEST_F(ChatRoad, TheWindowsStayLiveWhileTheServerHoldsAnAnswer) {
  WithDataManager([&] {
    auto view = std::make_unique<CChatView>();
    view->resize(800, 600);
    // The logon of the automatic entry held: the button says so.
    Gate(2005);
    view->OnInitialUpdate();
    view->show();
    EXPECT_FALSE(view->Entered());
    EXPECT_FALSE(view->EnterButton()->isEnabled());
    EXPECT_EQ(view->EnterButton()->text().toStdString(), ">> Вход в чат... <<");
    const auto live = [&] {
      bool fired = false;
      QTimer::singleShot(0, [&fired] { fired = true; });
      return QTest::qWaitFor([&] { return fired; }, 5000);
    };
    EXPECT_TRUE(live());
    OpenGates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->Entered(); }, 5000));
    EXPECT_TRUE(view->Input()->isVisible());
    server->SetQueryHandler(2005, nullptr);

    struct Case {
      const char* name;
      std::uint32_t query;
      std::function<void()> act;
      std::function<bool()> asking;  // the window says it waits
      std::function<bool()> told;    // the answer shown
    };
    std::unique_ptr<Dlg_ChatSettings> settings;
    std::unique_ptr<Dlg_ChatGotoRoom> rooms;
    std::unique_ptr<Dlg_ChatDelRoom> deletion;
    const auto caption = [&](const std::string& what) {
      return view->CaptionText().find(" — " + what + "...") != std::string::npos;
    };
    const auto idle = [&] { return view->CaptionText().find(" — ") == std::string::npos; };
    chat_ui::SetDialogRunner([](QDialog& dialog) {
      // The room list as it comes, its first room chosen.
      auto& go = dynamic_cast<Dlg_ChatGotoRoom&>(dialog);
      EXPECT_TRUE(QTest::qWaitFor([&] { return !go.Loading(); }, 5000));
      go.List()->setCurrentItem(go.List()->topLevelItem(0));
      go.accept();
      return go.result();
    });
    const std::vector<Case> cases = {
        {"message", 2006,
         [&] {
           view->Input()->setText("held");
           view->SendInput();
         },
         [&] { return view->MessagesSending() == 1 && caption("отправка сообщения"); },
         [&] { return view->MessagesSending() == 0 && Logged(2006).size() == 1; }},
        {"room created", 2008,
         [&] {
           answers = {"Den"};
           view->OnCommand(chat_ui::cmd::kCreateRoom);
         },
         [&] { return caption("создание комнаты Den"); },
         [&] { return !Notices().empty() && Notices().back() == "Создание частной комнаты|Комната Den успешно создана"; }},
        {"invitation", 2010, [&] { view->OnInvite(78, "alice"); }, [&] { return caption("приглашение alice"); },
         [&] { return Logged(2010).size() == 1 && idle(); }},
        {"oust", 2012,
         [&] {
           view->ChangeRoom(5, "Traders", true);  // the user's own room
           dialogs->QueueQuestionAnswers({platform::ui::BoxAnswer::Yes});
           view->OnKickOut(78, "alice");
         },
         [&] { return caption("запрет входа для alice"); },
         [&] { return Logged(2012).size() == 1 && idle(); }},
        {"settings", 2007,
         [&] {
           settings = std::make_unique<Dlg_ChatSettings>();
           settings->show();
           settings->accept();
         },
         [&] { return settings->Saving() && settings->isVisible() && !settings->findChild<QPushButton*>("1")->isEnabled(); },
         [&] { return !settings->Saving() && settings->SettingsSaved() && !settings->isVisible(); }},
        {"room list", 2009,
         [&] {
           rooms = std::make_unique<Dlg_ChatGotoRoom>("");
           rooms->show();
         },
         [&] { return rooms->Loading() && rooms->List()->topLevelItemCount() == 1; },
         [&] { return !rooms->Loading() && rooms->List()->topLevelItemCount() > 1; }},
        {"room deleted", 2011,
         [&] {
           deletion = std::make_unique<Dlg_ChatDelRoom>();
           EXPECT_TRUE(QTest::qWaitFor([&] { return !deletion->Loading(); }, 5000));
           ASSERT_GE(deletion->List()->topLevelItemCount(), 1);
           deletion->List()->setCurrentItem(deletion->List()->topLevelItem(0));
           dialogs->QueueQuestionAnswers({platform::ui::BoxAnswer::Yes});
           deletion->DeleteSelected();
         },
         [&] {
           return deletion->List()->topLevelItemCount() >= 1 && deletion->List()->topLevelItem(0)->isDisabled() &&
                  deletion->Status()->text().startsWith(QString::fromUtf8("Удаление комнаты"));
         },
         [&] { return Logged(2011).size() == 1 && deletion->Status()->text() == QString::fromUtf8("Список комнат:"); }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      {
        std::lock_guard lock(gate->lock);
        gate->open = false;
      }
      Gate(c.query);
      c.act();
      EXPECT_TRUE(c.asking());
      EXPECT_EQ(chat_ui::AsksInFlight(), 1);
      EXPECT_TRUE(live());
      view->Input()->setFocus();
      QTest::keyClicks(view->Input(), "x");
      EXPECT_TRUE(view->Input()->text().endsWith("x")) << "the keys reach the window";
      view->Input()->clear();
      OpenGates();
      EXPECT_TRUE(QTest::qWaitFor(c.told, 5000));
      ASSERT_TRUE(Answered());
      server->SetQueryHandler(c.query, nullptr);
    }
    const std::vector<std::string> notices = Notices();
    EXPECT_EQ(std::count_if(notices.begin(), notices.end(), [](const std::string& n) { return n.rfind("Error", 0) == 0; }),
              0)
        << notices.back();
  });
}

TEST(ChatText, AngleBracketsGoButSmileyCodesStay) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"x ]:-> <b>y</b>", "x ]:-> by/b"},
      {" >:o  @}-->-- ", ">:o  @}-->--"},
      {"a>b", "ab"},
      {"<<>>", ""},
      {"1 > 2", "1  2"},
  };
  for (const auto& c : cases) EXPECT_EQ(chat::CleanMessage(c.in), c.out) << c.in;
}

}  // namespace
