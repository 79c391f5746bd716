#pragma once
// CChatView: the chat view (window type 14). The messages of one room on
// the left, its users on the right, and under them the input strip (smiley
// button, input line, "Privately") or, while the user is not inside the
// chat, one button that enters it. Messages and users come from the data
// manager's two chat tasks of the room; every action is one chat query,
// asked on a worker: the view stays live while it waits, its caption says
// what it is asking, and the answer (or the time-out) is told when it
// comes. A message whose answer was lost but which the room shows is
// taken as delivered. Texts that come from other users are shown as plain
// text.
//
// A chat not shown (its screen left, its pane hidden) gives up both tasks,
// so an idle terminal does not serve a room nobody looks at; shown again it
// attaches anew and gets the room whole. Minimising the main window keeps
// them.
#include <QLineEdit>
#include <QListWidget>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/npp_table.h"
#include "data/records_chat.h"
#include "data/tasks/task_params.h"
#include "shell/ui/velmora_view.h"

class ChatMessageWnd;
class CChatView;
class QCheckBox;
class QPushButton;
class QSplitter;
class QToolButton;
class QLabel;

namespace chat_ui {

inline constexpr int kChatType = 14;

// Commands of the view.
namespace cmd {
inline constexpr int kCopy = 32964;
inline constexpr int kCreateRoom = 32953;
inline constexpr int kGotoRoom = 32954;
inline constexpr int kDeleteRoom = 32958;
inline constexpr int kSettings = 32951;
inline constexpr int kEnter = 32947;
inline constexpr int kPrivately = 32948;
inline constexpr int kSmiley = 32988;
inline constexpr int kInput = 32950;
inline constexpr int kPrivateMessage = 32955;
inline constexpr int kInvite = 32956;
inline constexpr int kKickOut = 32959;
inline constexpr int kRefresh = 32882;
inline constexpr int kPaste = 57637;
inline constexpr int kEditCopy = 57634;
inline constexpr int kCut = 57635;
}  // namespace cmd

// Registers the view class of window type 14 and the main frame's chat
// settings command; installs the chat's query runner and nick prompt.
void RegisterChat();
// The main frame's chat settings command: the dialog, and a box when the
// server did not take the settings.
void RunChatSettings(QWidget* parent);

}  // namespace chat_ui

// The room's users; right click opens its menu, a double click starts a
// private message.
class ChatUserList : public QListWidget {
  Q_OBJECT
 public:
  explicit ChatUserList(CChatView* view);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  CChatView* m_view;
};

// The input line: Enter sends, Insert picks a smiley.
class ChatInputEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit ChatInputEdit(CChatView* view);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CChatView* m_view;
};

class CChatView : public CVelmoraView {
  Q_OBJECT
 public:
  CChatView();
  ~CChatView() override;

  int GetViewType() const override { return chat_ui::kChatType; }
  std::string GetViewName() const override { return "Chat"; }
  std::string GetTitle() const override;
  static std::string GetTypeName();
  ViewTaskKey GetTaskKey() const override;
  void SaveXml(XML_Parser::Writer& writer) override;
  void LoadXml(const XML_Parser::Tag& view) override;
  void OnInitialUpdate() override;
  platform::ui::LRESULT WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                   platform::ui::LPARAM lparam) override;
  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, platform::qt::CommandState& state) override;

  void OnChatMessages(const Npp_Table<QueryResponse::CHAT_MESSAGE>& messages);
  void OnChatUsers(const Npp_Table<QueryResponse::CHAT_USER>* users);
  void ChangeRoom(int id, const std::string& name, bool owned);
  // Enter in the input line.
  void SendInput();
  void PickSmiley();
  void OnPrivateMessage(int user, const std::string& nick);
  void OnInvite(int user, const std::string& nick);
  void OnKickOut(int user, const std::string& nick);
  void OnQuoteText(const std::string& text);

  const Npp_ChatParam& Room() const { return m_room; }
  bool Entered() const { return m_entered; }
  ChatMessageWnd* Messages() const { return m_messages; }
  ChatUserList* Users() const { return m_users; }
  ChatInputEdit* Input() const { return m_input; }
  QPushButton* EnterButton() const { return m_enterButton; }
  QCheckBox* Privately() const { return m_privately; }
  int Addressee() const { return m_addressee; }
  // Messages sent whose answer has not come and that the room does not
  // show yet.
  int MessagesSending() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Keys given to the view itself go to the input line, once.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SetUp();
  void CreateChildren();
  void Layout();
  void UpdateCaption();
  void Enter();
  // The user is inside the chat now, or stays outside (`in` false).
  void OnEntered(bool in, bool focus);
  // Shows the input strip (inside) or the enter button.
  void ShowStrip(bool in);
  void CreateRoom();
  void GotoRoom();
  ViewTaskKey UsersKey() const;
  // What the caption says the view is asking while it waits: Ask gives the
  // entry, Answered takes it away.
  int Asking(const std::string& what);
  void Answered(int asking);
  // A message the room shows now and whose answer has not come ends its
  // wait: it was delivered.
  void MatchSentMessages(const Npp_Table<QueryResponse::CHAT_MESSAGE>& messages);
  void ShowSending();

  // A message sent and not answered yet.
  struct SentMessage {
    int room = 0;
    std::string text;
    int after = 0;                  // the room's newest message number when it was sent
    std::atomic<bool> shown{false}; // the room showed it (read by the worker's wait)
  };

  Npp_ChatParam m_room;
  QSplitter* m_splitter = nullptr;
  ChatMessageWnd* m_messages = nullptr;
  ChatUserList* m_users = nullptr;
  ChatInputEdit* m_input = nullptr;
  QPushButton* m_enterButton = nullptr;
  QCheckBox* m_privately = nullptr;
  QLabel* m_gap1 = nullptr;
  QToolButton* m_smileyButton = nullptr;
  QLabel* m_gap2 = nullptr;
  bool m_entered = false;
  bool m_entering = false;     // a logon asked for the view is under way
  bool m_sendOnEntry = false;  // Enter was pressed meanwhile
  bool m_usersAttached = false;
  bool m_detachedWhileHidden = false;  // both tasks left when the view was hidden
  bool m_forwardingKey = false;
  int m_addressee = 0;
  int m_newestMessage = 0;           // the largest message number the room showed
  std::set<int> m_claimedMessages;   // the room's rows that answered a message sent
  std::vector<std::shared_ptr<SentMessage>> m_sending;
  std::map<int, std::string> m_asking;  // what the caption names, by entry
  int m_nextAsking = 0;
};
