// chat: the chat view with the data manager, logged on to --server/--port
// as --login/--password (the session options); --room N starts in room N
// (as a saved screen would). --dump prints the caption, whether the user
// is inside the chat, the room's users, a "row C0<TAB>C1<TAB>C2" line per
// message and the controls. Dialogs the view opens take the steps after
// the one that opened them ("dialog NAME" is printed first). Each step
// waits for the answers the trader waits for (a logon's, a nick's, a room
// list's), not for a message's; the `idle` step waits for every answer.
//
// dialog chat-settings|chat-delroom|chat-goto|smiley-picker: one of the
// chat's dialogs, after the chat logon (query 2001, then 2005) when the
// session options are given. --popup pick:N|cancel answers the settings'
// colour popup.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdio>
#include <optional>
#include <string>

#include "chat/core/smiley_table.h"
#include "chat/ui/chat_asks.h"
#include "chat/ui/chat_dialogs.h"
#include "chat/ui/chat_view.h"
#include "chat/ui/smiley_text_wnd.h"
#include "data/chat_session.h"
#include "data/data_manager.h"
#include "foundation/xml/parser.h"
#include "platform/qt/command_router.h"
#include "protocol/session_manager.h"
#include "shell/ui/small_controls.h"
#include "tools/corvant-uiprobe/dialog_nouns.h"
#include "tools/corvant-uiprobe/uiprobe.h"

namespace uiprobe {
namespace {

void DumpMessageRows(const RichListCtrl& list) {
  for (int r = 0; r < list.rowCount(); ++r)
    std::printf("row %s\t%s\t%s\n", list.cellText(r, 0).c_str(), list.cellText(r, 1).c_str(), list.cellText(r, 2).c_str());
}

// The chat's dialogs run the steps after the one that opened them.
void RunDialogsOnSteps(Session& session) {
  chat_ui::SetDialogRunner([&session](QDialog& dialog) {
    std::printf("dialog %s\n", dialog.objectName().toStdString().c_str());
    std::fflush(stdout);
    session.RunStepsOn(&dialog);
    if (dialog.isVisible()) dialog.reject();
    return dialog.result();
  });
}

// Runs the events until `done`, as the trader waits for an answer.
void AwaitWhile(const std::function<bool()>& waiting) {
  while (waiting()) {
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

void AwaitAnswers() {
  AwaitWhile([] { return chat_ui::AsksAwaited() > 0; });
}

bool ChatLogOn(const Args& args) {
  chat_ui::RegisterChat();
  if (Option(args, "--login").empty()) return true;
  if (!LogOn(args)) return false;
  ChatSession::Global().fetchUserInfo();  // the harness's own set-up, before any window
  return true;
}

// The chat logon for a dialog, before it shows.
bool ChatLogOnForDialog(const Args& args) {
  if (!ChatLogOn(args)) return false;
  std::optional<bool> in;
  ChatSession::Global().logon(true, [&in](bool ok) { in = ok; });
  AwaitWhile([&in] { return !in; });
  return *in;
}

int RunChat(Session& session) {
  const Args& args = session.args();
  SmileyTable::Global().loadPictures();
  RunDialogsOnSteps(session);
  if (!ChatLogOn(args)) return 1;
  DataManager manager;
  CVelmoraView::SetDataManager(&manager);
  const bool online = SessionManager::Global().IsLoggedOn();
  if (online) {
    manager.AddBuiltinTasks(platform::ui::kNoWindow);
    manager.Start();
  }
  auto* view = new CChatView;
  view->resize(session.Size(QSize(800, 600)));
  if (const long long room = IntOption(args, "--room", -1); room >= 0) {
    const std::string xml = "<?xml version=\"1.0\"?>\n<View><ChatParams><RoomId>" + std::to_string(room) +
                            "</RoomId><RoomName>" + Option(args, "--room-name") + "</RoomName></ChatParams></View>";
    XML_Parser::Parser parser;
    std::unique_ptr<XML_Parser::Tag> element(parser.ParseString(xml));
    view->LoadXml(*element);
  } else {
    view->OnInitialUpdate();
  }
  platform::qt::CommandRouter router;
  router.SetActiveView(view);
  session.SetRouter(&router);
  // The view has the focus, as the terminal's active view has it: its input
  // line takes the keys once the user is inside the chat.
  session.SetInitialFocus(view);
  session.SetAfterStep(AwaitAnswers);
  session.SetIdleWait([] { AwaitWhile([] { return chat_ui::AsksInFlight() > 0; }); });
  AwaitAnswers();  // the automatic entry, as the view opens
  session.SetDumper([view](QWidget* root) {
    std::printf("caption %s\n", view->CaptionText().c_str());
    std::printf("entered %d\n", view->Entered() ? 1 : 0);
    std::string users;
    for (int i = 0; i < view->Users()->count(); ++i) users += (i ? "," : "") + view->Users()->item(i)->text().toStdString();
    std::printf("users %s\n", users.c_str());
    DumpMessageRows(view->Messages()->list());
    for (QWidget* w : {static_cast<QWidget*>(view->EnterButton()), static_cast<QWidget*>(view->Input()),
                       static_cast<QWidget*>(view->Privately())}) {
      std::string text;
      if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text().toStdString();
      if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text().toStdString();
      std::printf("control %s %s %d,%d %dx%d \"%s\"\n", w->objectName().toStdString().c_str(),
                  w->isVisible() ? "shown" : "hidden", w->x(), w->y(), w->width(), w->height(), text.c_str());
    }
  });
  const int rc = session.Present(view);
  delete view;
  manager.Shutdown();
  CVelmoraView::SetDataManager(nullptr);
  chat_ui::SetDialogRunner({});
  if (online) SessionManager::Global().Disconnect();
  return rc;
}

// --- the dialogs ---

int PresentDialog(Session& session, QDialog& dialog) {
  const int rc = session.Present(&dialog);
  std::printf("result %d\n", dialog.result());
  return rc;
}

int RunSettingsDialog(Session& session) {
  if (!ChatLogOnForDialog(session.args())) std::printf("chat logon: no\n");
  session.SetAfterStep(AwaitAnswers);
  Dlg_ChatSettings dialog;
  if (const std::string popup = Option(session.args(), "--popup"); !popup.empty())
    dialog.ColourButton()->SetPopupRunner(ScriptedColorPopup(popup));
  const int rc = PresentDialog(session, dialog);
  std::printf("saved %d\n", dialog.SettingsSaved() ? 1 : 0);
  return rc;
}

void DumpRooms(QTreeWidget* list) {
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    std::string line = "room " + item->data(0, Qt::UserRole).toString().toStdString();
    for (int c = 0; c < list->columnCount(); ++c) line += "\t" + item->text(c).toStdString();
    std::printf("%s\n", line.c_str());
  }
}

int RunDelRoomDialog(Session& session) {
  if (!ChatLogOnForDialog(session.args())) std::printf("chat logon: no\n");
  session.SetAfterStep(AwaitAnswers);
  Dlg_ChatDelRoom dialog;
  AwaitAnswers();  // its room list
  session.SetDumper([&dialog](QWidget*) { DumpRooms(dialog.List()); });
  return PresentDialog(session, dialog);
}

int RunGotoDialog(Session& session) {
  if (!ChatLogOnForDialog(session.args())) std::printf("chat logon: no\n");
  session.SetAfterStep(AwaitAnswers);
  Dlg_ChatGotoRoom dialog(Option(session.args(), "--title"));
  AwaitAnswers();  // its room list
  session.SetDumper([&dialog](QWidget*) { DumpRooms(dialog.List()); });
  const int rc = PresentDialog(session, dialog);
  if (dialog.result() == QDialog::Accepted)
    std::printf("chosen %d %s %s\n", dialog.m_roomId, dialog.m_roomName.c_str(), dialog.m_roomOwner.c_str());
  return rc;
}

int RunPickerDialog(Session& session) {
  ChatLogOn(session.args());
  SmileyTable::Global().loadPictures();
  Dlg_PickASmilie dialog;
  const int rc = PresentDialog(session, dialog);
  if (dialog.result() == QDialog::Accepted) std::printf("code %s\n", dialog.Code().c_str());
  return rc;
}

}  // namespace

UIPROBE_NOUN("chat",
             "chat [" UIPROBE_SESSION_OPTIONS "] [--room N [--room-name NAME]] [--size WxH] "
             "[--do STEP]... [--dump]",
             RunChat);
UIPROBE_DIALOG("chat-settings", "[" UIPROBE_SESSION_OPTIONS "] [--popup pick:N|cancel]", RunSettingsDialog);
UIPROBE_DIALOG("chat-delroom", "[" UIPROBE_SESSION_OPTIONS "]", RunDelRoomDialog);
UIPROBE_DIALOG("chat-goto", "[" UIPROBE_SESSION_OPTIONS "] [--title TEXT]", RunGotoDialog);
UIPROBE_DIALOG("smiley-picker", "[" UIPROBE_SESSION_OPTIONS "]", RunPickerDialog);

}  // namespace uiprobe
