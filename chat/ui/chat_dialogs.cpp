/*
 * Builds the chat's modal dialogs and the replaceable function that runs them. Three of them are
 * laid out with Du() and Place(), the smiley popup in plain pixels. Server queries go through
 * AskChat, which works off the window's thread and brings the answer back to it. The two room
 * dialogs name themselves as owner, so an answer that comes after they are gone is dropped; the
 * settings dialog names none, because a successful save must reach the session in any case. Room
 * rows carry the room's id under Qt::UserRole, and the dialogs read it back from there when a row
 * is chosen.
 */
#include "chat/ui/chat_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

#include "chat/core/chat_queries.h"
#include "chat/ui/chat_asks.h"
#include "data/chat_session.h"
#include "data/data_manager.h"
#include "foundation/localized_text.h"
#include "foundation/ole_date_time.h"
#include "platform/ui/dialogs.h"
#include "shell/ui/small_controls.h"
#include "shell/ui/velmora_view.h"

namespace chat_ui {
namespace {
// Built on the first call, so a runner can be set at any point of the start-up. It begins empty,
// which RunDialog takes to mean exec().
DialogRunner& Runner() {
  static DialogRunner run;
  return run;
}
}  // namespace

// Replaces the runner set before; an empty one brings exec() back.
void SetDialogRunner(DialogRunner run) { Runner() = std::move(run); }
int RunDialog(QDialog& dialog) { return Runner() ? Runner()(dialog) : dialog.exec(); }

}  // namespace chat_ui

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string ErrorCaption() { return GetViewFrame() ? GetViewFrame()->AppTitle() + " Error" : std::string("Error"); }

// Dialog units in pixels: a quarter of the dialog font's average character
// width across, an eighth of its height down, so texts fit as they were
// laid out.
QRect Du(int x, int y, int w, int h) {
  // The dialogs' texts are Russian: their letters set the width.
  const QFontMetrics metrics(QApplication::font());
  // The width is averaged over these 33 letters. The division rounds up and one pixel is added: an
  // advance of 240 gives (240 + 32) / 33 + 1 = 9.
  const QString letters = QString::fromUtf8("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
  const int count = static_cast<int>(letters.size());
  const int bx = std::max((metrics.horizontalAdvance(letters) + count - 1) / count + 1, 6);
  const int by = std::max(metrics.height(), 13);
  // Multiplies before dividing, so that only the final pixel is cut off. With bx 8 and by 16,
  // Du(7, 19, 284, 168) is 14, 38, 568, 336.
  return QRect(x * bx / 4, y * by / 8, w * bx / 4, h * by / 8);
}

// Returns the widget with its own type, so a control can be made, named and placed in one
// expression. The caller has already given it a parent, which owns it. Labels placed with -1 share
// one object name, so they cannot be told apart by it.
template <class W>
W* Place(W* widget, int id, QRect rect) {
  widget->setObjectName(QString::number(id));
  widget->setGeometry(rect);
  return widget;
}

QTreeWidget* RoomList(QWidget* parent, const QStringList& columns, const std::vector<int>& widths) {
  auto* list = Place(new QTreeWidget(parent), 1219, Du(7, 19, 284, 168));
  list->setRootIsDecorated(false);
  // With one selectable row, currentItem() together with isSelected() is the whole choice, which
  // is how both dialogs read it.
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setHeaderLabels(columns);
  for (std::size_t i = 0; i < widths.size(); ++i) list->setColumnWidth(static_cast<int>(i), widths[i]);
  return list;
}

using Rooms = std::optional<std::vector<QueryResponse::CHAT_ROOM_LIST>>;

// The label over a room list: what became of the list asked for.
QString ListLabel(bool loading, bool came) {
  // While the list is loading, `came` is not looked at.
  if (loading) return Q(LocalizedText("Список комнат: запрашивается...", "Room list: asking..."));
  return came ? Q("Список комнат:") : Q(LocalizedText("Список комнат не получен", "The room list did not come"));
}

// Starts in the asking state, since both room dialogs send their query from the constructor.
QLabel* ListStatus(QWidget* parent) { return Place(new QLabel(ListLabel(true, false), parent), -1, Du(7, 7, 284, 8)); }

void NoRoomChosen() {
  platform::ui::ShowNotice(ErrorCaption(), LocalizedText("Комната не выбрана", "Please select a room"),
                           platform::ui::NoticeKind::Error);
}

}  // namespace

// --- Dlg_ChatSettings ---

Dlg_ChatSettings::Dlg_ChatSettings(QWidget* parent) : QDialog(parent) {
  setObjectName("10774");
  setWindowTitle(Q("Настройки чата"));
  setFixedSize(Du(0, 0, 189, 116).size());
  // The controls start from what the session holds, so opening the dialog needs no query.
  const ChatSession& session = ChatSession::Global();
  m_colour = Place(new KColorPickBtn(session.colour(), this), 1042, Du(124, 11, 58, 15));
  Place(new QLabel(Q("Цвет сообщений пользователя"), this), -1, Du(7, 13, 109, 12));
  m_specialMessages = Place(new QCheckBox(Q("Обращать внимание на особые сообщения"), this), 1220, Du(7, 34, 161, 10));
  m_latestOnTop = Place(new QCheckBox(Q("Отображать последние сообщения наверху"), this), 1219, Du(7, 52, 166, 10));
  m_autoLogin = Place(new QCheckBox(Q("Автологин"), this), 1218, Du(7, 70, 52, 10));
  m_specialMessages->setChecked(session.specialMessages());
  m_latestOnTop->setChecked(session.latestOnTop());
  m_autoLogin->setChecked(session.autoLogin());
  m_save = Place(new QPushButton(Q("Сохранить"), this), 1, Du(33, 95, 50, 14));
  m_save->setDefault(true);
  auto* cancel = Place(new QPushButton(Q("Отмена"), this), 2, Du(106, 95, 50, 14));
  // accept() is virtual: the click arrives in Dlg_ChatSettings::accept, which starts the save and
  // leaves the dialog open.
  connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Dlg_ChatSettings::accept() {
  // A second OK or Enter while the first save is on its way would send the settings again.
  if (m_saving) return;
  m_saving = true;
  m_save->setEnabled(false);
  setWindowTitle(Q(LocalizedText("Настройки чата — сохранение...", "Chat settings — saving...")));
  // The controls are read here, on the window's thread; the worker gets plain copies and touches
  // no widget.
  const bool onTop = m_latestOnTop->isChecked(), special = m_specialMessages->isChecked(),
             autoLogin = m_autoLogin->isChecked();
  const COLORREF colour = m_colour->Color();
  // Neither lambda names a member, so [=] copies the four values and not `this`. Using a member in
  // them would capture a dialog that may be gone when the answer comes; the QPointer is there for
  // that.
  chat_ui::AskChat<bool>(
      nullptr, [=] { return chat::SaveChatSettings(onTop, colour, special, autoLogin); },
      [=, dialog = QPointer<Dlg_ChatSettings>(this)](const bool& saved) {
        if (saved) {
          ChatSession& session = ChatSession::Global();
          session.setColour(colour);
          session.setAutoLogin(autoLogin);
          if (session.latestOnTop() != onTop) {
            // Set before the reset, because CChatView reads the session's order when it fills its
            // rows from the messages that come.
            session.setLatestOnTop(onTop);
            // Every room's messages come again in the other order.
            CVelmoraView::Data().ResetAll();
          }
          session.setSpecialMessages(special);
        }
        if (dialog) dialog->Saved(saved);
      });
}

// Closes through QDialog::accept, since the class's own accept() would begin another save. A
// refused save closes the dialog as accepted too; the caller learns of it from SettingsSaved().
void Dlg_ChatSettings::Saved(bool saved) {
  m_saving = false;
  m_settingsSaved = saved;
  QDialog::accept();
}

// --- Dlg_ChatDelRoom ---

Dlg_ChatDelRoom::Dlg_ChatDelRoom(QWidget* parent) : QDialog(parent) {
  setObjectName("10775");
  setWindowTitle(Q("Чат. Удаление комнат"));
  setFixedSize(Du(0, 0, 298, 214).size());
  m_status = ListStatus(this);
  m_list = RoomList(this, {Q(LocalizedText("Комната", "Room")), Q(LocalizedText("Создана", "Created"))}, {200, 150});
  auto* remove = Place(new QPushButton(Q("Удалить"), this), 1221, Du(89, 193, 119, 14));
  connect(remove, &QPushButton::clicked, this, &Dlg_ChatDelRoom::DeleteSelected);
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { DeleteSelected(); });
  // The nick is taken when the query is sent, and the rows that come are compared with that one.
  chat_ui::AskChat<Rooms>(this, [] { return chat::RoomList(); }, [this, nick = ChatSession::Global().nick()](const Rooms& rooms) {
    m_loading = false;
    if (m_deleting == 0) m_status->setText(ListLabel(false, rooms.has_value()));
    // No value means that the list did not come; an empty vector is a list that came without
    // rooms.
    if (!rooms) return;
    for (const QueryResponse::CHAT_ROOM_LIST& room : *rooms) {
      // The server's list holds other users' rooms as well; only those owned by exactly this nick
      // are offered.
      if (room.owner != nick) continue;
      auto* item = new QTreeWidgetItem(m_list, {Q(room.name), Q(room.created.Format("%d.%m.%Y %H:%M:%S"))});
      item->setData(0, Qt::UserRole, room.room);
    }
  });
}

void Dlg_ChatDelRoom::DeleteSelected() {
  QTreeWidgetItem* item = m_list->currentItem();
  // An item can stay current after its selection was taken away, so both are checked.
  if (!item || !item->isSelected()) return NoRoomChosen();
  const std::string name = item->text(0).toStdString();
  if (platform::ui::AskQuestion(LocalizedText("Удалить комнату?", "Sure to delete room?"), name,
                                platform::ui::QuestionButtons::YesNo) != platform::ui::BoxAnswer::Yes)
    return;
  // The row waits greyed for the answer; the dialog stays live.
  const int room = item->data(0, Qt::UserRole).toInt();
  item->setDisabled(true);
  // Several deletions may be waiting at once. With two, the first answer lowers the count to 1 and
  // leaves the label alone; the second brings it to 0 and restores the list's text.
  ++m_deleting;
  m_status->setText(Q(LocalizedText("Удаление комнаты ", "Deleting the room ") + name + "..."));
  // Takes the room's id and not the row's pointer: the row is looked up again when the answer
  // comes.
  chat_ui::AskChat<bool>(this, [room] { return chat::DeleteRoom(room); }, [this, room, name](const bool& deleted) {
    // A deletion can only start from a row of the list, so the list is known to have come.
    if (--m_deleting == 0) m_status->setText(ListLabel(m_loading, true));
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = m_list->topLevelItem(i);
      if (row->data(0, Qt::UserRole).toInt() != room) continue;
      if (deleted)
        delete row;
      else
        row->setDisabled(false);
      // Leaving at the first match also means that no index is used after a row was removed and
      // the others moved up.
      break;
    }
    if (!deleted)
      platform::ui::ShowNotice(ErrorCaption(), LocalizedText("Нельзя удалить ", "Failed to delete ") + name,
                               platform::ui::NoticeKind::Error);
  });
}

// --- Dlg_ChatGotoRoom ---

Dlg_ChatGotoRoom::Dlg_ChatGotoRoom(const std::string& title, QWidget* parent) : QDialog(parent) {
  setObjectName("394");
  setWindowTitle(Q(title.empty() ? "Чат. Переход в другую комнату" : title));
  setFixedSize(Du(0, 0, 298, 218).size());
  m_status = ListStatus(this);
  m_list = RoomList(this,
                    {Q(LocalizedText("Комната", "Room")), Q(LocalizedText("Владелец", "Owner")),
                     Q(LocalizedText("Создана", "Created"))},
                    {150, 150, 100});
  auto* ok = Place(new QPushButton("OK", this), 1, Du(96, 197, 50, 14));
  ok->setDefault(true);
  auto* cancel = Place(new QPushButton(Q("Отмена"), this), 2, Du(151, 197, 50, 14));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
  // The server's rooms follow the common room as they come.
  chat_ui::AskChat<Rooms>(this, [] { return chat::RoomList(); }, [this](const Rooms& rooms) {
    m_loading = false;
    m_status->setText(ListLabel(false, rooms.has_value()));
    if (!rooms) return;
    for (const QueryResponse::CHAT_ROOM_LIST& room : *rooms) {
      // The column order matters: accept() reads the name from column 0 and the owner from column
      // 1.
      auto* item = new QTreeWidgetItem(m_list, {Q(room.name), Q(room.owner), Q(room.created.Format("%H:%M:%S %d-%m"))});
      item->setData(0, Qt::UserRole, room.room);
    }
  });
  if (title.empty()) {
    auto* common = new QTreeWidgetItem({Q(ChatSession::commonRoomName()), "SYSTEM", ""});
    common->setData(0, Qt::UserRole, ChatSession::commonRoomId());
    // Put in at the top and not appended, so it comes first whether or not the server's rows are
    // there already.
    m_list->insertTopLevelItem(0, common);
  }
}

// Without a chosen row the notice is shown and the dialog stays open. Otherwise the three result
// fields are filled before it closes, for the caller to read after RunDialog().
void Dlg_ChatGotoRoom::accept() {
  QTreeWidgetItem* item = m_list->currentItem();
  if (!item || !item->isSelected()) return NoRoomChosen();
  m_roomId = item->data(0, Qt::UserRole).toInt();
  m_roomName = item->text(0).toStdString();
  m_roomOwner = item->text(1).toStdString();
  QDialog::accept();
}

// --- Dlg_PickASmilie ---

SmileyGridWnd::SmileyGridWnd(QWidget* parent) : SmileyTextWnd(parent, 0xFFFFFF, 0xFFFFFF) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  // Without tracking, Qt reports moves only while a button is held, and the tooltip would not
  // follow the pointer.
  viewport()->setMouseTracking(true);
}

bool SmileyGridWnd::createContents() {
  RichListCtrl& l = list();
  l.setGridMode(true);
  for (int i = 0; i < 6; ++i) l.addColumn(78);
  l.setGaps(1, 10);
  SmileyTextWnd::createContents();
  // Every seventh slot opens a row: slot 16 goes into the third row, column 2 (16 = 2 * 7 + 2).
  for (int slot = 0; slot < smileys::kCount; ++slot) {
    if (slot % 7 == 0) l.addRow();
    // The run gets no code text; the mouse handlers find the code from the picture with
    // primaryCode().
    l.addPictureRun(&m_content.picture(slot), -1, slot % 7, "");
  }
  relayout();
  return true;
}

void SmileyGridWnd::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  const RichListRun* run = list().hitRun(p.x(), p.y());
  if (run && run->picture()) {
    m_code = m_content.primaryCode(run->picture());
    viewport()->setCursor(Qt::PointingHandCursor);
    // The tooltip holds for a square of 6 pixels around the pointer: at (100, 50) it starts at
    // (97, 47). Once the pointer leaves it, Qt may hide the tip.
    QToolTip::showText(event->globalPosition().toPoint(), Q(m_code), viewport(), QRect(p - QPoint(3, 3), QSize(6, 6)));
  } else {
    viewport()->setCursor(Qt::ArrowCursor);
    QToolTip::hideText();
  }
}

void SmileyGridWnd::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::RightButton) return emit Chosen(false);
  if (!viewport()->rect().contains(p)) return emit Chosen(false);
  const RichListRun* run = list().hitRun(p.x(), p.y());
  // A press between the pictures does nothing, and the popup stays open. The code is set again
  // here, so the choice does not depend on a move before the press.
  if (run && run->picture()) {
    m_code = m_content.primaryCode(run->picture());
    emit Chosen(true);
  }
}

Dlg_PickASmilie::Dlg_PickASmilie(QWidget* parent) : QDialog(parent, Qt::Popup) {
  setObjectName("614");
  // The grid's columns are pixels: the popup keeps the size they fill.
  const QSize size(368 * 3 / 2, 284 * 13 / 8);
  // 552 by 461 pixels: 368 * 3 / 2, and 284 * 13 / 8 = 461.5 with the half cut off.
  resize(size);
  m_grid = Place(new SmileyGridWnd(this), 1254, QRect(QPoint(0, 0), size));
  connect(m_grid, &SmileyGridWnd::Chosen, this, [this](bool ok) { ok ? accept() : reject(); });
  m_grid->createContents();
  // Centred on the mouse.
  move(QCursor::pos() - QPoint(size.width() / 2, size.height() / 2));
}

bool Dlg_PickASmilie::event(QEvent* event) {
  // A deactivation can also arrive after the popup was hidden by a choice; rejecting then would
  // overwrite the accepted result.
  if (event->type() == QEvent::WindowDeactivate && isVisible()) reject();
  return QDialog::event(event);
}

void Dlg_PickASmilie::mousePressEvent(QMouseEvent* event) {
  // A popup gets the clicks outside it: they cancel.
  if (!rect().contains(event->position().toPoint())) return reject();
  QDialog::mousePressEvent(event);
}
