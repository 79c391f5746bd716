// Keys as a trader presses them, through the main window's accelerators,
// in a terminal whose chat lets the user in: screens switched by Ctrl+PgDn,
// Ctrl+PgUp and Ctrl+Tab give the focus to the shown screen's active view,
// and the keys after them (the chat's input line among them) leave the
// terminal running; every key typed in the chat's input line reaches it
// once.
#include <QLineEdit>

#include "chat/core/smiley_table.h"
#include "chat/ui/chat_asks.h"
#include "chat/ui/chat_view.h"
#include "data/chat_session.h"
#include "platform/net/address.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "shell/ui/background_list_ctrl.h"
#include "tests/support/test_support.h"
#include "tests/terminal_ui/terminal_fixture.h"
#include "tools/corvant-dealer/server/dealer.h"
#include "trading/ui/news_view.h"

namespace terminal_test {
namespace {

using test_support::Settle;

constexpr int kNewsScreen = 4;  // news, the chat and the system messages

// The terminal logged on to a dealing server whose chat lets the user in
// at once, with the data manager running: the chat views of its screens
// are entered, their input lines shown.
class ChatTraderTerminal : public TraderTerminal {
 protected:
  void SetUp() override {
    std::string error;
    auto data = dealer::ParseDealerData(R"DATA(
account demo demo number=100001
chat-user demo id=77 nick=bob colour=FF8000 autologin=1
chat-user other id=78 nick=alice
chat-message 0 alice "привет :-)"
)DATA",
                                        error);
    ASSERT_TRUE(data) << error;
    server = std::make_unique<dealer::Dealer>(std::move(*data));
    ASSERT_TRUE(server->Start());
    SmileyTable::Global().loadPictures();
    ChatSession::Global().reset();
    // As the start-up: logged on, the chat user's data asked, before any window.
    testsupport::OffTheWindowThread([this] {
      ASSERT_TRUE(SessionManager::Global().SetServer(platform::net::kLoopback, server->Port(), 5000));
      ASSERT_TRUE(SessionManager::Global().Logon("demo", "demo", 0, &LogonInfo::Global()));
      ChatSession::Global().fetchUserInfo();
    });
    manager.AddBuiltinTasks(platform::ui::kNoWindow);
    manager.Start();
    TraderTerminal::SetUp();
  }
  void TearDown() override {
    TraderTerminal::TearDown();
    SessionManager::Global().Disconnect();
    EXPECT_TRUE(QTest::qWaitFor([] { return chat_ui::AsksInFlight() == 0; }, 10000));
    ChatSession::Global().reset();
  }
  // The texts the chat's server was sent (query 2006), as its log has them.
  std::vector<std::string> Sent() {
    std::vector<std::string> sent;
    for (const std::string& line : server->LogLines())
      if (line.rfind("chat 2006:", 0) == 0) sent.push_back(line.substr(line.rfind('|') + 1));
    return sent;
  }

  std::unique_ptr<dealer::Dealer> server;
};

}  // namespace

TEST_F(ChatTraderTerminal, ScreensSwitchedByKeysGiveTheFocusToTheirActiveViewAndTheKeysAfterDoNoHarm) {
  Select(0);
  ClickMiddle(ViewOfType(4));
  struct Step {
    Qt::Key key;
    int screen;      // shown after the key
    int activeType;  // its active view: the first, as a screen hidden forgets its own
  };
  // Next, next, ... to the chat's screen, back and forth by Ctrl+Tab, and
  // back by Ctrl+PgUp. No view of a screen being built (the chat's input
  // line among them) takes the focus for itself.
  const Step steps[] = {{Qt::Key_PageDown, 1, 2}, {Qt::Key_PageDown, 2, 5}, {Qt::Key_PageDown, 3, 9},
                        {Qt::Key_PageDown, 4, 11}, {Qt::Key_Tab, 3, 9},     {Qt::Key_Tab, 4, 11},
                        {Qt::Key_PageUp, 3, 9},    {Qt::Key_PageDown, 4, 11}};
  for (const Step& step : steps) {
    Key(step.key, Qt::ControlModifier);
    ASSERT_EQ(app->Screens().Current(), step.screen);
    SCOPED_TRACE(Current()->GetName());
    CVelmoraView* focus = FocusView();
    ASSERT_TRUE(focus);
    EXPECT_TRUE(Current()->GetRootSplitter()->isAncestorOf(focus));
    EXPECT_EQ(focus, Current()->GetActiveView());
    EXPECT_EQ(focus->GetViewType(), step.activeType);
    // The keys go to the window that stands first in the view: the news
    // list above its story, so that the arrows choose a story.
    if (step.activeType == 11) {
      EXPECT_EQ(QApplication::focusWidget(), static_cast<trading_views::CNewsView*>(focus)->List());
    }
    // What a trader presses next: the process lives, the screen stays.
    for (Qt::Key key : {Qt::Key_Shift, Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_F5}) Key(key);
    EXPECT_EQ(app->Screens().Current(), step.screen);
  }
  // The chat's own input line with the focus: the same keys.
  auto* chat = static_cast<CChatView*>(ViewOfType(14));
  ASSERT_TRUE(chat);
  ASSERT_TRUE(QTest::qWaitFor([&] { return chat->Entered(); }, 5000));
  ClickMiddle(chat->Input());
  ASSERT_EQ(QApplication::focusWidget(), chat->Input());
  for (Qt::Key key : {Qt::Key_Shift, Qt::Key_Up, Qt::Key_Down, Qt::Key_F5}) Key(key);
  Key(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(app->Screens().Current(), 3);
}

// "Стоп под 1.0850 :)" typed as a keyboard gives it (Shift held for the
// capitals and the colon), with Up and F5 on the way: every key reaches the
// input line once, the text goes out whole.
TEST_F(ChatTraderTerminal, TheChatInputTakesEveryKeyOnceAndSendsTheText) {
  Select(kNewsScreen);
  auto* chat = static_cast<CChatView*>(ViewOfType(14));
  ASSERT_TRUE(chat);
  ASSERT_TRUE(QTest::qWaitFor([&] { return chat->Entered(); }, 5000));
  ClickMiddle(chat->Input());
  ASSERT_EQ(QApplication::focusWidget(), chat->Input());
  Key(Qt::Key_Shift);
  Type("С");
  Type("топ под 1.0850 ");
  Key(Qt::Key_Shift);
  Type(":)");
  Key(Qt::Key_Up);
  Key(Qt::Key_F5);
  EXPECT_EQ(chat->Input()->text().toStdString(), "Стоп под 1.0850 :)");
  Key(Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([] { return chat_ui::AsksInFlight() == 0; }, 10000));
  EXPECT_EQ(Sent(), std::vector<std::string>{"Стоп под 1.0850 :)"});
  EXPECT_TRUE(chat->Input()->text().isEmpty());
  // A key given to the view itself while no window has the focus (as a
  // harness gives it) is the line's, once.
  QApplication::focusWidget()->clearFocus();
  QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QApplication::sendEvent(chat, &x);
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(chat, &up);
  EXPECT_EQ(chat->Input()->text().toStdString(), "x");
}

}  // namespace terminal_test
