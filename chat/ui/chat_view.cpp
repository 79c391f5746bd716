/*
 * Shows one chat room in a view: its messages, its users and a strip for writing, and at the end
 * registers the chat with the program. WindowProc receives the room's data as tables and passes
 * them on to refill the two panes. Both task keys are computed from m_room, so attaching,
 * detaching and changing rooms must keep to a strict order. m_entering and m_entered decide what
 * the strip shows and whether typed text is sent. A sent message waits in m_sending until its
 * answer comes, and counts as delivered earlier if the room's own messages show it.
 */
#include "chat/ui/chat_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QToolButton>
#include <algorithm>
#include <cstdint>
#include <utility>

#include "chat/core/chat_messages.h"
#include "chat/core/chat_queries.h"
#include "chat/core/chat_text.h"
#include "chat/core/smiley_table.h"
#include "chat/ui/chat_asks.h"
#include "chat/ui/chat_dialogs.h"
#include "chat/ui/chat_window_settings.h"
#include "data/chat_session.h"
#include "data/data_manager.h"
#include "data/tasks/view_messages.h"
#include "foundation/localized_text.h"
#include "foundation/ui/clipboard_writer.h"
#include "foundation/xml/tag.h"
#include "platform/ui/dialogs.h"
#include "resources/string_ids.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/marlo_app.h"
#include "shell/ui/shell_dialogs.h"
#include "shell/ui/view_types.h"

using namespace chat_ui;

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string ErrorCaption() { return GetViewFrame() ? GetViewFrame()->AppTitle() + " Error" : std::string("Error"); }
void Fail(const std::string& text) { platform::ui::ShowNotice(ErrorCaption(), text, platform::ui::NoticeKind::Error); }

constexpr COLORREF kInputBackground = 0xFFF2F2;
constexpr int kStripHeight = 20;
// How often a message's wait for its answer looks whether the room shows
// it already.
constexpr int kShownLookMs = 250;

// A COLORREF keeps red in its lowest byte: 0xFFF2F2 is red 0xF2, green 0xF2, blue 0xFF, a pale
// blue.
QColor Colour(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

// --- ChatUserList ---

ChatUserList::ChatUserList(CChatView* view) : QListWidget(view), m_view(view) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setFrameShape(QFrame::NoFrame);
  QPalette p = palette();
  p.setColor(QPalette::Base, Colour(kInputBackground));
  p.setColor(QPalette::Window, Colour(kInputBackground));
  setPalette(p);
  setAutoFillBackground(true);
}

void ChatUserList::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QListWidgetItem* item = currentItem();
  // Every entry goes through this helper, which takes the user's id from the item's data and the
  // nick from its text. Without a selected user the entries do nothing.
  auto run = [this, item](void (CChatView::*action)(int, const std::string&)) {
    if (item && item->isSelected()) (m_view->*action)(item->data(Qt::UserRole).toInt(), item->text().toStdString());
  };
  menu.addAction(Q(LocalizedText("Приватное сообщение", "Private message")), [&] { run(&CChatView::OnPrivateMessage); });
  menu.addAction(Q(LocalizedText("Пригласить в комнату...", "Invite to room...")), [&] { run(&CChatView::OnInvite); });
  QAction* kick = menu.addAction(Q(LocalizedText("Не пускать в комнату", "Kick out of room")), [&] { run(&CChatView::OnKickOut); });
  // Only the owner of the room may keep others out; the flag is set when the room is changed.
  kick->setEnabled(m_view->Room().m_isOwnedByUser);
  menu.exec(event->globalPos());
}

void ChatUserList::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  if (QListWidgetItem* item = currentItem(); item && item->isSelected())
    m_view->OnPrivateMessage(item->data(Qt::UserRole).toInt(), item->text().toStdString());
}

// --- ChatInputEdit ---

ChatInputEdit::ChatInputEdit(CChatView* view) : QLineEdit(view), m_view(view) {}

void ChatInputEdit::keyPressEvent(QKeyEvent* event) {
  // Returning without ignore() leaves the key accepted, so it does not climb to the view.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return m_view->SendInput();
  // The modifiers are not looked at: Shift+Insert and Ctrl+Insert open the picker too when they
  // reach the line.
  if (event->key() == Qt::Key_Insert) return m_view->PickSmiley();
  QLineEdit::keyPressEvent(event);
}

// --- CChatView ---

CChatView::CChatView() = default;

void CChatView::paintEvent(QPaintEvent* event) {
  // The strip's controls and the splitter's bar stand on the dialog face.
  QPainter painter(this);
  painter.fillRect(GetContentRect(), QColor(212, 208, 200));
  // Must end before the base class paints: Qt allows one active painter on a widget at a time.
  painter.end();
  CVelmoraView::paintEvent(event);
}

CChatView::~CChatView() {
  // The flag is false while the view is hidden and detached, so the task is not detached a second
  // time.
  if (m_usersAttached) Data().Detach(Handle(), UsersKey());
}

std::string CChatView::GetTitle() const { return RuResString(IDS_TITLE_CHAT).GetText(); }
std::string CChatView::GetTypeName() { return RuResString(IDS_TITLE_CHAT).GetText(); }

ViewTaskKey CChatView::GetTaskKey() const {
  return ViewTaskKey(Npp_ChatParam::RoomOnly(m_room), task_kind::kChatMessages);
}

// Follows m_room at each call. Whoever changes the room must take the old key first, or the task
// that is still attached can no longer be named.
ViewTaskKey CChatView::UsersKey() const { return ViewTaskKey(Npp_ChatUsersParam(m_room), task_kind::kChatUsers); }

void CChatView::SaveXml(XML_Parser::Writer& writer) { m_room.writeXml(writer); }

void CChatView::LoadXml(const XML_Parser::Tag& view) {
  CVelmoraView::LoadXml(view);
  // The room is read before SetUp(), which attaches with the keys made from it.
  m_room.readXml(view);
  SetUp();
}

void CChatView::OnInitialUpdate() {
  CVelmoraView::OnInitialUpdate();
  SetUp();
}

void CChatView::SetUp() {
  // Both LoadXml() and OnInitialUpdate() come here. The first call does the work; the message
  // window it creates marks it as done.
  if (m_messages) return;
  // The panes come before the data is attached, because tables that arrive without them are
  // dropped.
  CreateChildren();
  if (QMenu* menu = ContextMenu()) {
    menu->addAction(Q(LocalizedText("&Копировать", "&Copy")), this, [this] { OnCommand(cmd::kCopy); });
    menu->addSeparator();
    menu->addAction(Q(LocalizedText("&Создать частную комнату...", "C&reate private room...")), this,
                    [this] { OnCommand(cmd::kCreateRoom); });
    menu->addAction(Q(LocalizedText("&Перейти в комнату...", "&Go to room...")), this, [this] { OnCommand(cmd::kGotoRoom); });
    menu->addAction(Q(LocalizedText("&Удалить комнату...", "&Delete room...")), this, [this] { OnCommand(cmd::kDeleteRoom); });
    menu->addSeparator();
    menu->addAction(Q(LocalizedText("&Настройки чата...", "Chat &settings...")), this, [this] { OnCommand(cmd::kSettings); });
  }
  UpdateCaption();
  AttachToData();
  Data().Attach(Handle(), UsersKey());
  m_usersAttached = true;
}

void CChatView::hideEvent(QHideEvent* event) {
  CVelmoraView::hideEvent(event);
  // A minimised window's views are hidden by the window system: they stay.
  if (event->spontaneous() || !m_messages || m_detachedWhileHidden) return;
  // A view hidden by the program, such as one behind another tab, takes no data. m_room stays, and
  // showEvent() attaches again from it.
  DetachFromData();
  if (m_usersAttached) Data().Detach(Handle(), UsersKey());
  m_usersAttached = false;
  // Also tells ChangeRoom() to leave the tasks alone until the view is shown.
  m_detachedWhileHidden = true;
}

void CChatView::showEvent(QShowEvent* event) {
  CVelmoraView::showEvent(event);
  if (!m_detachedWhileHidden) return;
  m_detachedWhileHidden = false;
  // The keys are made anew from m_room, so a room changed while the view was hidden is the one
  // attached here.
  AttachToData();
  Data().Attach(Handle(), UsersKey());
  m_usersAttached = true;
}

void CChatView::CreateChildren() {
  m_splitter = new QSplitter(Qt::Horizontal, this);
  m_splitter->setChildrenCollapsible(false);
  m_messages = new ChatMessageWnd(m_splitter, Handle(), this);
  m_messages->setObjectName(QString::number(cmd::kInput + 1000));
  ApplyChatWindowSettings(*m_messages);
  m_messages->createContents();
  m_users = new ChatUserList(this);
  m_users->setObjectName("users");
  m_splitter->addWidget(m_messages);
  m_splitter->addWidget(m_users);

  m_enterButton = new QPushButton(Q(LocalizedText(">> Войти в чат <<", "--- ENTER CHAT ---")), this);
  m_enterButton->setObjectName(QString::number(cmd::kEnter));
  QFont bold("Verdana");
  bold.setPixelSize(14);
  bold.setBold(true);
  m_enterButton->setFont(bold);
  connect(m_enterButton, &QPushButton::clicked, this, [this] { OnCommand(cmd::kEnter); });
  m_smileyButton = new QToolButton(this);
  m_smileyButton->setObjectName(QString::number(cmd::kSmiley));
  m_smileyButton->setText(":-)");
  connect(m_smileyButton, &QToolButton::clicked, this, [this] { PickSmiley(); });
  m_input = new ChatInputEdit(this);
  m_input->setObjectName(QString::number(cmd::kInput));
  QPalette p = m_input->palette();
  p.setColor(QPalette::Base, Colour(kInputBackground));
  m_input->setPalette(p);
  m_privately = new QCheckBox(Q(LocalizedText("Приватно", "Privately")), this);
  m_privately->setObjectName(QString::number(cmd::kPrivately));
  m_privately->setLayoutDirection(Qt::RightToLeft);
  m_gap1 = new QLabel(this);
  m_gap2 = new QLabel(this);
  for (QLabel* gap : {m_gap1, m_gap2}) gap->setFrameShape(QFrame::Panel);

  ShowStrip(false);
  Layout();
  // Layout() has just given the splitter its width, which is shared three to one: 800 pixels
  // become 600 and 200.
  const int w = m_splitter->width();
  m_splitter->setSizes({std::max(w * 3 / 4, 10), std::max(w / 4, 10)});
  // A view that enters by itself may have to log on first: its button says
  // so meanwhile.
  auto told = std::make_shared<bool>(false);
  // The answer may come during this call or later. `told` is shared because the callback can
  // outlive this method, and the QPointer covers a view closed in between.
  ChatSession::Global().canAutoEnter([view = QPointer<CChatView>(this), told](bool in) {
    *told = true;
    if (view) view->OnEntered(in, false);
  });
  // Only when no answer has come yet. OnEntered() clears m_entering, so setting it after the
  // answer would leave the button disabled with nothing to enable it again.
  if (!*told) {
    m_entering = true;
    ShowStrip(false);
  }
}

// The entry button and the writing controls take the same place, so one or the other is shown.
// While a logon is under way the button stays visible but cannot be pressed.
void CChatView::ShowStrip(bool in) {
  for (QWidget* w : std::initializer_list<QWidget*>{m_input, m_gap1, m_gap2, m_privately, m_smileyButton})
    w->setVisible(in);
  m_enterButton->setVisible(!in);
  m_enterButton->setEnabled(!m_entering);
  m_enterButton->setText(m_entering ? Q(LocalizedText(">> Вход в чат... <<", "--- ENTERING CHAT ---"))
                                    : Q(LocalizedText(">> Войти в чат <<", "--- ENTER CHAT ---")));
}

void CChatView::Layout() {
  if (!m_splitter) return;
  const QRect content = GetContentRect();
  // QRect::bottom() is the last row inside, hence the + 1: content from 0 with a height of 300 has
  // bottom 299, and the strip starts at 280.
  const QRect strip(content.left(), content.bottom() + 1 - kStripHeight, content.width(), kStripHeight);
  const QRect area(content.left(), content.top(), content.width(), std::max(content.height() - kStripHeight, 0));
  // Going on without a width would set both panes to 10 and lose the proportion the user chose.
  if (area.width() == 0) return;
  m_enterButton->setGeometry(strip);
  m_smileyButton->setGeometry(strip.left(), strip.top(), 20, kStripHeight);
  m_gap2->setGeometry(strip.left() + 20, strip.top(), 5, kStripHeight);
  // The check box over the last 85 pixels, or as many as its text takes in
  // the font at hand; the input line gives way.
  const int boxWidth = std::max(85, m_privately->sizeHint().width());
  // With a strip from 0 to 400 and a box of 85, this is 310: the line takes 25 to 310, the gap 310
  // to 315 and the box 315 to 400.
  const int inputRight = strip.right() + 1 - boxWidth - 5;
  m_input->setGeometry(strip.left() + 25, strip.top(), std::max(inputRight - strip.left() - 25, 0), kStripHeight);
  m_gap1->setGeometry(inputRight, strip.top(), 5, kStripHeight);
  m_privately->setGeometry(strip.right() + 1 - boxWidth, strip.top(), boxWidth, kStripHeight);
  // The two panes keep their proportion.
  const QList<int> sizes = m_splitter->sizes();
  // Read before setGeometry(), which makes the splitter share out its sizes by itself.
  const int a = sizes.value(0), b = sizes.value(1);
  m_splitter->setGeometry(area);
  if (a + b != 0) {
    // Panes of 300 and 100 in a new width of 600 become 300 * 600 / 400 = 450 and 150. Neither
    // goes below 10.
    const int first = std::max(a * area.width() / (a + b), 10);
    m_splitter->setSizes({first, std::max(area.width() - first, 10)});
  }
}

void CChatView::resizeEvent(QResizeEvent* event) {
  CVelmoraView::resizeEvent(event);
  Layout();
}

void CChatView::focusInEvent(QFocusEvent* event) {
  CVelmoraView::focusInEvent(event);
  // While the line is hidden the view keeps the focus, and keyPressEvent() passes the keys on
  // during the logon.
  if (m_input && m_input->isVisible()) m_input->setFocus();
}

void CChatView::keyPressEvent(QKeyEvent* event) {
  // Keys go to the focused window first and climb to its parents when it
  // leaves them. One that climbed here from a child (the input line, the
  // message window) is the view's own: sending it down again would bring it
  // straight back up. Only a key given to the view itself, while none of its
  // windows has the focus, is the input line's; the line gets it once and
  // directly, so what it leaves comes back to nobody but the view. While
  // the chat logon is under way the line, not shown yet, takes them all the
  // same: nothing typed meanwhile is lost.
  QWidget* focus = QApplication::focusWidget();
  const bool fromChild = focus && focus != this && isAncestorOf(focus);
  const bool lineTakes = m_input && ((m_entered && m_input->isVisible()) || m_entering);
  if (lineTakes && !fromChild && !m_forwardingKey) {
    // Stops a key that comes back to the view during the call below from being sent to the line
    // once more.
    m_forwardingKey = true;
    m_input->setFocus();
    // event() is protected in the widget classes but public in QObject, hence the cast. Called
    // directly, it skips the application's delivery, which would offer an ignored key to the
    // line's parents.
    static_cast<QObject*>(m_input)->event(event);
    m_forwardingKey = false;
    if (event->isAccepted()) return;
  }
  CVelmoraView::keyPressEvent(event);
}

void CChatView::UpdateCaption() {
  std::string caption = GetTitle();
  if (m_room.m_roomId != 0)
    caption += LocalizedText(". Комната ", ". Room ") + m_room.m_roomName;
  else
    caption += LocalizedText(". Главная комната", ". Common room");
  // What the view waits for the server's answer to.
  std::vector<std::string> asking;
  // Messages under way give one entry however many there are, while each request noted by Asking()
  // has its own.
  if (MessagesSending() > 0) asking.push_back(LocalizedText("отправка сообщения", "sending the message"));
  for (const auto& [entry, what] : m_asking) asking.push_back(what);
  // The first entry follows a dash and the others a comma, as in ". Common room — sending the
  // message, inviting Ann...".
  for (std::size_t i = 0; i < asking.size(); ++i) caption += (i == 0 ? " — " : ", ") + asking[i];
  if (!asking.empty()) caption += "...";
  SetCaptionText(caption);
  update();
}

platform::ui::LRESULT CChatView::WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                            platform::ui::LPARAM lparam) {
  switch (message) {
    case view_msg::kChatMessages:
      if (const auto* table = view_msg::TableOf<QueryResponse::CHAT_MESSAGE>(lparam)) OnChatMessages(*table);
      return 0;
    case view_msg::kChatUsers:
      // The table may be null here; OnChatUsers() checks it and then keeps the users shown.
      OnChatUsers(view_msg::TableOf<QueryResponse::CHAT_USER>(lparam));
      return 0;
    case view_msg::kChatRoomClosed:
      ChangeRoom(ChatSession::commonRoomId(), ChatSession::commonRoomName(), false);
      return 0;
    case view_msg::kChatBanned:
      // The notice comes first, while m_room still names the room that refused the user;
      // ChangeRoom() overwrites it.
      platform::ui::ShowNotice(m_room.m_roomName,
                               LocalizedText("Вам запрещен вход в комнату", "You are banned from the room"));
      ChangeRoom(ChatSession::commonRoomId(), ChatSession::commonRoomName(), false);
      return 0;
    case chat_msg::kQuoteText:
      if (const auto* text = view_msg::PayloadOf<std::string>(lparam)) OnQuoteText(*text);
      return 0;
    case chat_msg::kRightButton: {
      // x is in the low 16 bits and y in the next 16. The signed casts keep positions left of or
      // above the window: 0xFFFB becomes -5, not 65531.
      const QPoint at(static_cast<std::int16_t>(lparam & 0xFFFF), static_cast<std::int16_t>((lparam >> 16) & 0xFFFF));
      QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
      // The right press on the message window is handled as a press on the view itself, through
      // the base class.
      CVelmoraView::mousePressEvent(&press);
      return 0;
    }
    default:
      return CVelmoraView::WindowProc(message, wparam, lparam);
  }
}

// The table replaces all rows shown: the window is cleared and filled again in the table's order,
// with the time in column 0, the nick or the event's label in column 1 and the text in column 2.
void CChatView::OnChatMessages(const Npp_Table<QueryResponse::CHAT_MESSAGE>& messages) {
  if (!m_messages) return;
  MatchSentMessages(messages);
  // Again blue, green, red from the highest byte: the times are grey, the event labels light blue.
  constexpr COLORREF kTime = 0xC0C0C0, kEvent = 0xFFB0B0;
  m_messages->clearRows();
  for (std::uint32_t i = 0; i < messages.size(); ++i) {
    const QueryResponse::CHAT_MESSAGE& m = messages[i];
    m_messages->addRow();
    m_messages->addPlainText(0, m.time.Format("%H:%M:%S"), kTime);
    switch (m.kind) {
      case 1:
        m_messages->addPlainText(1, LocalizedText("Пришел:", "Enters:"), kEvent);
        m_messages->addText(2, m.nick, m.colour);
        break;
      case 2:
        m_messages->addPlainText(1, LocalizedText("Ушел:", "Exits:"), kEvent);
        m_messages->addText(2, m.nick, m.colour);
        break;
      case 3:
        m_messages->addPlainText(1, LocalizedText("Приглашает:", "Invites:"), kEvent);
        // For an invitation the message field supplies the room's name.
        m_messages->addText(2, m.nick + LocalizedText(" в комнату: ", " into room: ") + m.message, m.colour);
        break;
      default:
        // The nick before a message is plain text, so a smiley code in it stays as written; the
        // message itself goes through addText(), which may put pictures in.
        m_messages->addPlainText(1, m.nick + ":", m.colour);
        m_messages->addText(2, m.message, m.colour);
    }
  }
  // The order is read from the session at each fill, so a changed setting takes effect when the
  // next table comes.
  m_messages->finishRows(ChatSession::Global().latestOnTop());
}

void CChatView::OnChatUsers(const Npp_Table<QueryResponse::CHAT_USER>* users) {
  // Without a table the old list stays; an empty table clears it.
  if (!users || !m_users) return;
  m_users->clear();
  for (std::uint32_t i = 0; i < users->size(); ++i) {
    auto* item = new QListWidgetItem(Q((*users)[i].nick), m_users);
    item->setData(Qt::UserRole, (*users)[i].user);
  }
}

void CChatView::ChangeRoom(int id, const std::string& name, bool owned) {
  // Taken before m_room changes: the reattaching at the end needs the key of the room being left.
  const ViewTaskKey oldUsers = UsersKey();
  m_room.m_roomId = id;
  m_room.m_roomName = name;
  m_room.m_isOwnedByUser = owned;
  // This and the claimed rows belong to the room being left. Messages still under way keep their
  // own room and starting point in SentMessage, so they are not affected.
  m_newestMessage = 0;
  m_claimedMessages.clear();
  UpdateCaption();
  if (m_users) m_users->clear();
  if (m_privately) m_privately->setChecked(false);
  if (m_input) {
    m_input->clear();
    if (m_input->isVisible()) m_input->setFocus();
  }
  // Hidden, the view takes the new room's tasks when it is shown again.
  if (m_detachedWhileHidden) return;
  ReattachToData();
  if (m_usersAttached) Data().Reattach(Handle(), UsersKey(), oldUsers.Clone());
}

void CChatView::Enter() {
  // One logon at a time, and none once the user is inside.
  if (m_entered || m_entering) return;
  // Set before the request, so an answer that comes at once finds the flag and clears it.
  m_entering = true;
  ShowStrip(false);
  ChatSession::Global().ensureLoggedOn([view = QPointer<CChatView>(this)](bool in) {
    if (view) view->OnEntered(in, true);
  });
}

void CChatView::OnEntered(bool in, bool focus) {
  m_entering = false;
  // A failed logon leaves m_entered as it was, and ShowStrip() then brings the button back,
  // enabled.
  if (in) m_entered = true;
  if (!m_enterButton) return;
  ShowStrip(m_entered);
  // The keys go on into the line: a view that had them gives them to it.
  if (in && (focus || hasFocus())) m_input->setFocus();
  // The exchange stands first so that the flag is cleared even after a failed logon. Otherwise a
  // much later entry would send whatever is in the line by then. After a failure the text stays in
  // the line.
  if (std::exchange(m_sendOnEntry, false) && in) SendInput();
}

// Returns a number that the caller gives back to Answered(). Numbers and not texts tell requests
// apart, so two invitations of the same nick are two entries and end one by one.
int CChatView::Asking(const std::string& what) {
  const int entry = ++m_nextAsking;
  m_asking[entry] = what;
  UpdateCaption();
  return entry;
}

void CChatView::Answered(int asking) {
  m_asking.erase(asking);
  UpdateCaption();
}

// A message that the room already shows stays in m_sending until its query returns, but no longer
// counts as being sent.
int CChatView::MessagesSending() const {
  return static_cast<int>(std::count_if(m_sending.begin(), m_sending.end(),
                                        [](const std::shared_ptr<SentMessage>& sent) { return !sent->shown; }));
}

void CChatView::ShowSending() {
  if (m_input)
    m_input->setPlaceholderText(MessagesSending() > 0
                                    ? Q(LocalizedText("Сообщение отправляется...", "Sending the message..."))
                                    : QString());
  UpdateCaption();
}

void CChatView::MatchSentMessages(const Npp_Table<QueryResponse::CHAT_MESSAGE>& messages) {
  const std::string& nick = ChatSession::Global().nick();
  bool matched = false;
  // A row fits when it is no event, is newer than the message's `after` and has the user's nick
  // and the same text. The insert comes last in the condition, so only a fitting row is claimed.
  // Take "hi" sent twice with `after` 10 and rows with b 11 and 12: the first message claims 11,
  // the second fails to insert 11 and claims 12.
  for (const std::shared_ptr<SentMessage>& sent : m_sending) {
    if (sent->shown || sent->room != m_room.m_roomId) continue;
    // Each row of the room answers one message at most: the same text sent
    // twice is shown twice.
    for (const QueryResponse::CHAT_MESSAGE& m : messages)
      if (m.kind != 1 && m.kind != 2 && m.kind != 3 && m.b > sent->after && m.nick == nick &&
          m.message == sent->text && m_claimedMessages.insert(m.b).second) {
        // The worker that waits for the answer reads this flag too, through the watch set up in
        // SendInput().
        sent->shown = true;
        matched = true;
        break;
      }
  }
  // Event rows count here as well. SendInput() copies the result as the next message's `after`,
  // which keeps older rows with the same text from passing for the new message.
  for (const QueryResponse::CHAT_MESSAGE& m : messages) m_newestMessage = std::max(m_newestMessage, m.b);
  if (matched) ShowSending();
}

void CChatView::SendInput() {
  // Enter pressed while the chat logon is under way: the text goes once
  // the user is inside.
  if (!m_entered) {
    // Only a note is made; the text stays in the line, and OnEntered() calls this method again.
    // With no logon under way, Enter does nothing.
    if (m_entering) m_sendOnEntry = true;
    return;
  }
  const std::string raw = m_input->text().toStdString();
  // Cleared before the text is checked, so input of which CleanMessage() leaves nothing disappears
  // as well.
  m_input->clear();
  const std::string text = chat::CleanMessage(raw);
  if (text.empty()) return;
  // The chosen user counts only while the box is ticked; in any other case the message goes out
  // with addressee 0.
  const int addressee = m_privately->isChecked() ? m_addressee : 0;
  // The choice holds for one message: the next one is for the whole room unless a user is chosen
  // again.
  m_addressee = 0;
  m_privately->setChecked(false);
  auto sent = std::make_shared<SentMessage>();
  // Kept with the message, since the view may have moved to another room before the answer comes.
  sent->room = m_room.m_roomId;
  sent->text = text;
  sent->after = m_newestMessage;
  // Queued before the query starts, so a table that comes ahead of the answer can already be
  // matched with it.
  m_sending.push_back(sent);
  ShowSending();
  // The answer, or the room showing the message, ends the wait; a message
  // the room shows was delivered whatever became of its answer.
  chat_ui::AskChat<bool>(
      this,
      [room = sent->room, addressee, text, sent] {
        // This part runs on the worker. It touches no member of the view, only its copies and the
        // shared record, which the lambdas keep alive.
        RequestWatch watch;
        watch.settled = [sent] { return sent->shown.load(); };
        watch.everyMs = kShownLookMs;
        return chat::SendChatMessage(room, addressee, text, watch);
      },
      [this, sent](const bool& delivered) {
        // Compares pointers, so of two messages with the same text only the answered one goes.
        std::erase(m_sending, sent);
        ShowSending();
        if (!delivered && !sent->shown) Fail(LocalizedText("Ошибка передачи сообщения", "Failed to deliver message"));
      },
      false);
}

void CChatView::PickSmiley() {
  Dlg_PickASmilie dialog(this);
  if (RunDialog(dialog) != QDialog::Accepted) return;
  // The blanks make the code a word of its own, apart from the text around it. insert() puts it at
  // the cursor and replaces selected text.
  m_input->insert(Q(" " + dialog.Code() + " "));
  m_input->setFocus();
}

// Remembers the user for SendInput() and starts the line with the nick. What was typed before is
// replaced, and the cursor goes to the end with nothing selected, ready to write on.
void CChatView::OnPrivateMessage(int user, const std::string& nick) {
  m_addressee = user;
  m_input->setText(Q("@" + nick + ":"));
  m_input->setFocus();
  m_input->end(false);
}

void CChatView::OnQuoteText(const std::string& text) {
  m_input->setText(Q("\"" + text + "\""));
  m_input->setFocus();
  m_input->end(false);
}

void CChatView::OnInvite(int user, const std::string& nick) {
  // The title is never empty, so the dialog does not offer the common room here.
  Dlg_ChatGotoRoom dialog(LocalizedText("Пригласить ", "Invite ") + nick + LocalizedText(" в комнату", " into room"), this);
  if (RunDialog(dialog) != QDialog::Accepted) return;
  const int asking = Asking(LocalizedText("приглашение ", "inviting ") + nick);
  chat_ui::AskChat<bool>(
      this, [room = dialog.m_roomId, user] { return chat::Invite(room, user); },
      [this, asking, nick](const bool& invited) {
        Answered(asking);
        if (!invited) Fail(LocalizedText("Нельзя пригласить ", "Failed to invite ") + nick);
      });
}

void CChatView::OnKickOut(int user, const std::string& nick) {
  const std::string question = LocalizedText("Запретить вход в комнату ", "Oust the chatter from the room ") +
                               m_room.m_roomName + "?";
  if (platform::ui::AskQuestion(nick, question, platform::ui::QuestionButtons::YesNo) != platform::ui::BoxAnswer::Yes)
    return;
  const int asking = Asking(LocalizedText("запрет входа для ", "ousting ") + nick);
  // The room's id is copied as the query is made, so a later change of room does not alter which
  // room the user is kept out of.
  chat_ui::AskChat<bool>(
      this, [room = m_room.m_roomId, user] { return chat::KickOut(room, user); },
      [this, asking, nick](const bool& ousted) {
        Answered(asking);
        if (!ousted) Fail(LocalizedText("Нельзя выгнать ", "Failed to oust ") + nick);
      });
}

void CChatView::CreateRoom() {
  const std::string title = LocalizedText("Создание частной комнаты", "Private room creation");
  const std::optional<std::string> name =
      ChatSession::Ask(title, LocalizedText("Пожалуйста задайте имя комнаты:", "Please enter your room's name:"), "MyRoom");
  // No value means that the prompt was cancelled.
  if (!name) return;
  const int asking = Asking(LocalizedText("создание комнаты ", "creating the room ") + *name);
  chat_ui::AskChat<bool>(
      this, [name = *name] { return chat::AddRoom(name); },
      [this, asking, title, name = *name](const bool& made) {
        Answered(asking);
        if (made)
          platform::ui::ShowNotice(title, LocalizedText("Комната ", "Room ") + name +
                                              LocalizedText(" успешно создана", " is successfuly created"));
        else
          Fail(LocalizedText("Ошибка создания комнаты", "Failed to create room"));
      });
}

void CChatView::GotoRoom() {
  Dlg_ChatGotoRoom dialog("", this);
  if (RunDialog(dialog) != QDialog::Accepted) return;
  // The room is the user's own when its owner column equals his nick; this is what enables the
  // kick entry in the user list.
  ChangeRoom(dialog.m_roomId, dialog.m_roomName, dialog.m_roomOwner == ChatSession::Global().nick());
}

bool CChatView::OnCommand(int id) {
  switch (id) {
    case cmd::kCopy:
      if (m_messages) ClipboardWriter(Handle()).SetText(m_messages->selectedText());
      return true;
    case cmd::kCreateRoom:
      CreateRoom();
      return true;
    case cmd::kGotoRoom:
      GotoRoom();
      return true;
    case cmd::kDeleteRoom: {
      Dlg_ChatDelRoom dialog(this);
      // The result is not needed: the dialog sends the deletions itself and reports those that
      // failed.
      RunDialog(dialog);
      return true;
    }
    case cmd::kSettings:
      RunChatSettings(this);
      return true;
    case cmd::kEnter:
      Enter();
      return true;
    case cmd::kSmiley:
      // Before entry the input line that takes the code is hidden, so the command does nothing,
      // though it counts as handled.
      if (m_entered) PickSmiley();
      return true;
    case cmd::kRefresh:
      Data().Refresh(GetTaskKey());
      return true;
    case cmd::kPaste:
      if (m_input) m_input->paste();
      return true;
    case cmd::kEditCopy:
      if (m_input) m_input->copy();
      return true;
    case cmd::kCut:
      if (m_input) m_input->cut();
      return true;
    default:
      return CVelmoraView::OnCommand(id);
  }
}

// These are the commands that OnCommand() handles, and a new one belongs in both lists. They are
// enabled at all times; the conditions are checked when the command runs.
bool CChatView::OnUpdateCommand(int id, platform::qt::CommandState& state) {
  switch (id) {
    case cmd::kCopy:
    case cmd::kCreateRoom:
    case cmd::kGotoRoom:
    case cmd::kDeleteRoom:
    case cmd::kSettings:
    case cmd::kEnter:
    case cmd::kSmiley:
    case cmd::kRefresh:
    case cmd::kPaste:
    case cmd::kEditCopy:
    case cmd::kCut:
      state.enabled = true;
      return true;
    default:
      return CVelmoraView::OnUpdateCommand(id, state);
  }
}

// --- registration ---

namespace chat_ui {

void RunChatSettings(QWidget* parent) {
  Dlg_ChatSettings dialog(parent);
  // A cancelled dialog says nothing. An accepted one was closed by the server's answer, so unsaved
  // settings mean that the save failed.
  if (RunDialog(dialog) == QDialog::Accepted && !dialog.SettingsSaved())
    Fail(LocalizedText("Ошибка сохранения настроек чата", "Failed to save chat settings"));
}

// Must run on the window's thread and before the first chat query: InstallChatRunner() takes hold
// of that thread's message loop here and posts the answers to it.
void RegisterChat() {
  RegisterViewClass(kChatType, [] { return new CChatView; });
  CMainFrame::SetCommandRunner(frame_cmd::kChatSettings, &RunChatSettings, false);
  CMarloApp::SetSmileyLoader([] { SmileyTable::Global().loadPictures(); });
  InstallChatRunner();
  ChatSession::SetPrompt([](const std::string& title, const std::string& prompt,
                            const std::string& initial) -> std::optional<std::string> {
    CPromptDlg dialog(title, prompt, initial, QApplication::activeWindow());
    // Goes through RunDialog() like the chat's own dialogs, so a runner set there handles this
    // prompt too. Cancelling gives no value, which differs from an empty text that was accepted.
    if (RunDialog(dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.Value();
  });
}

}  // namespace chat_ui
