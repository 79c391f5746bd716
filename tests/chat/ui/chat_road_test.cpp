// The chat against the local dealing server in-process: the session's logon
// and nick, the view's messages, rooms and sending, the dialogs' queries.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTreeWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "chat/core/chat_text.h"
#include "chat/core/smiley_table.h"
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
    SessionManager& session = SessionManager::Global();
    ASSERT_TRUE(session.SetServer(platform::net::kLoopback, server->Port(), 5000));
    ASSERT_TRUE(session.Logon("demo", "demo", 0, &LogonInfo::Global()));
    SmileyTable::Global().loadPictures();
    ChatSession::Global().reset();
    chat_ui::RegisterChat();
    ChatSession::SetBlockingRunner({});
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
    platform::ui::SetDialogHandler(previous);
    ChatSession::SetPrompt({});
    chat_ui::SetDialogRunner({});
    SessionManager::Global().Disconnect();
    ChatSession::Global().reset();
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
    ChatSession::Global().fetchUserInfo();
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
  ASSERT_TRUE(chat.fetchUserInfo());
  EXPECT_EQ(chat.nick(), "bob");
  EXPECT_EQ(chat.colour(), 0x0080FFu);  // FF8000: red FF, green 80
  EXPECT_TRUE(chat.specialMessages());
  EXPECT_TRUE(chat.autoLogin());
  EXPECT_FALSE(chat.latestOnTop());
  EXPECT_EQ(chat.chatUserId(), 0);  // only the logon gives the id
  EXPECT_TRUE(chat.canAutoEnter());
  EXPECT_EQ(chat.chatUserId(), 77);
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
  EXPECT_FALSE(chat.canAutoEnter());
  EXPECT_EQ(chat.chatUserId(), 0);
  EXPECT_TRUE(Notices().empty());
  EXPECT_FALSE(chat.ensureLoggedOn());
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0], "Чат|Для вашего счета вход в чат закрыт");
}

TEST_F(ChatRoad, ANickIsAskedUntilTheServerTakesOneOrTheUserCancels) {
  ChatSession& chat = ChatSession::Global();
  // Cancelled at once: nothing sent.
  EXPECT_FALSE(chat.ensureLoggedOn());
  EXPECT_EQ(prompts, 1);
  EXPECT_TRUE(Logged(2002).empty());
  EXPECT_TRUE(Logged(2005).empty());
  // A taken nick: its box, and the prompt again; then a free one.
  answers = {"alice", "dave"};
  EXPECT_TRUE(chat.ensureLoggedOn());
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
    EXPECT_TRUE(view.Entered());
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
    EXPECT_EQ(Logged(2006), (std::vector<std::string>{" 77|0|0|x ]:-> by/b"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return l.rowCount() == 4; }, 5000));
    EXPECT_EQ(l.cellText(3, 2), "x ]:-> by/b");

    // A private message chosen but "Privately" left unchecked goes to all.
    view.OnPrivateMessage(78, "alice");
    EXPECT_EQ(view.Input()->text().toStdString(), "@alice:");
    view.Input()->setText(view.Input()->text() + " hi");
    view.SendInput();
    EXPECT_EQ(Logged(2006).back(), " 77|0|0|@alice: hi");
    view.OnPrivateMessage(78, "alice");
    view.Privately()->setChecked(true);
    view.SendInput();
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
    ASSERT_TRUE(view.Entered());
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
  chat.fetchUserInfo();
  ASSERT_TRUE(chat.logon(true));

  Dlg_ChatGotoRoom go("");
  ASSERT_EQ(go.List()->topLevelItemCount(), 3);
  EXPECT_EQ(go.List()->topLevelItem(0)->text(1).toStdString(), "SYSTEM");
  go.List()->setCurrentItem(go.List()->topLevelItem(0));
  go.accept();
  EXPECT_EQ(go.result(), QDialog::Accepted);
  EXPECT_EQ(go.m_roomId, 0);
  EXPECT_EQ(go.m_roomOwner, "SYSTEM");
  Dlg_ChatGotoRoom invite("Пригласить alice в комнату");
  EXPECT_EQ(invite.List()->topLevelItemCount(), 2);  // no common room
  invite.accept();  // nothing chosen: the box, still open
  EXPECT_NE(invite.result(), QDialog::Accepted);
  EXPECT_EQ(Notices().back(), "Error|Комната не выбрана");

  // Only the user's own rooms; a double click asks as the button does.
  Dlg_ChatDelRoom del;
  ASSERT_EQ(del.List()->topLevelItemCount(), 1);
  EXPECT_EQ(del.List()->topLevelItem(0)->text(0).toStdString(), "Traders");
  del.List()->setCurrentItem(del.List()->topLevelItem(0));
  dialogs->QueueQuestionAnswers({platform::ui::BoxAnswer::No, platform::ui::BoxAnswer::Yes});
  emit del.List()->itemDoubleClicked(del.List()->topLevelItem(0), 0);
  EXPECT_EQ(del.List()->topLevelItemCount(), 1);
  del.DeleteSelected();
  EXPECT_EQ(del.List()->topLevelItemCount(), 0);
  EXPECT_EQ(Logged(2011), (std::vector<std::string>{" 77|5"}));

  chat.setNick("");
  Dlg_ChatDelRoom none;
  EXPECT_EQ(none.List()->topLevelItemCount(), 0);
  chat.setNick("bob");

  // The settings: saved on the server; the order setting changes.
  Dlg_ChatSettings settings;
  settings.findChild<QCheckBox*>("1219")->setChecked(true);
  settings.accept();
  EXPECT_TRUE(settings.SettingsSaved());
  EXPECT_EQ(Logged(2007), (std::vector<std::string>{" 77|1|FF8000|1|1"}));
  EXPECT_TRUE(chat.latestOnTop());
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
