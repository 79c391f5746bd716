#pragma once
// The chat's four modal dialogs:
//   Dlg_ChatSettings   the user's message colour and three preferences,
//                      saved on the server (query 2007): the dialog says it
//                      is saving and closes when the answer comes;
//   Dlg_ChatDelRoom    deletes the user's own rooms (2009, 2011);
//   Dlg_ChatGotoRoom   chooses a room, to go there or to invite someone;
//   Dlg_PickASmilie    a popup grid of the 60 smileys (SmileyGridWnd);
//                      a click outside it, a right click or leaving it
//                      cancels.
// The room lists come while the dialog is open: their label says that the
// list is being asked for, and says so when it did not come. Room names
// and nicks come from other users: they are shown as plain text.
#include <QDialog>
#include <QToolTip>
#include <QWheelEvent>
#include <functional>
#include <string>

#include "chat/ui/smiley_text_wnd.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class KColorPickBtn;

namespace chat_ui {

// How the chat runs a modal dialog: exec() by default; the harness runs its
// steps on it instead. Returns the dialog's result.
using DialogRunner = std::function<int(QDialog& dialog)>;
void SetDialogRunner(DialogRunner run);
int RunDialog(QDialog& dialog);

}  // namespace chat_ui

class Dlg_ChatSettings : public QDialog {
  Q_OBJECT
 public:
  explicit Dlg_ChatSettings(QWidget* parent = nullptr);
  // Whether the server took the settings (OK pressed).
  bool SettingsSaved() const { return m_settingsSaved; }
  // Sends the settings; the dialog closes (accepted) when the answer comes.
  // Settings the server took are the session's even when the dialog was
  // cancelled meanwhile.
  void accept() override;
  // The settings are on their way.
  bool Saving() const { return m_saving; }
  KColorPickBtn* ColourButton() const { return m_colour; }

 private:
  void Saved(bool saved);

  KColorPickBtn* m_colour;
  QCheckBox* m_specialMessages;
  QCheckBox* m_latestOnTop;
  QCheckBox* m_autoLogin;
  QPushButton* m_save;
  bool m_settingsSaved = false;
  bool m_saving = false;
};

class Dlg_ChatDelRoom : public QDialog {
  Q_OBJECT
 public:
  explicit Dlg_ChatDelRoom(QWidget* parent = nullptr);
  QTreeWidget* List() const { return m_list; }
  // Whether the room list is still being asked for.
  bool Loading() const { return m_loading; }
  QLabel* Status() const { return m_status; }
  // Asks to delete the chosen room; its row goes when the server did.
  void DeleteSelected();

 private:
  QTreeWidget* m_list;
  QLabel* m_status;
  bool m_loading = true;
  int m_deleting = 0;  // deletions asked and not answered
};

class Dlg_ChatGotoRoom : public QDialog {
  Q_OBJECT
 public:
  // An empty title: "go to room", with the common room offered first.
  explicit Dlg_ChatGotoRoom(const std::string& title, QWidget* parent = nullptr);
  void accept() override;
  QTreeWidget* List() const { return m_list; }
  // Whether the room list is still being asked for.
  bool Loading() const { return m_loading; }
  QLabel* Status() const { return m_status; }

  int m_roomId = 0;
  std::string m_roomName;
  std::string m_roomOwner;

 private:
  QTreeWidget* m_list;
  QLabel* m_status;
  bool m_loading = true;
};

// The picker's grid: 9 rows of 7 smileys, the code under the pointer as
// a tooltip.
class SmileyGridWnd : public SmileyTextWnd {
  Q_OBJECT
 public:
  explicit SmileyGridWnd(QWidget* parent);
  bool createContents() override;
  // The primary code of the smiley last hit.
  const std::string& Code() const { return m_code; }

 signals:
  void Chosen(bool ok);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override { event->accept(); }

 private:
  std::string m_code;
};

class Dlg_PickASmilie : public QDialog {
  Q_OBJECT
 public:
  explicit Dlg_PickASmilie(QWidget* parent = nullptr);
  const std::string& Code() const { return m_grid->Code(); }
  SmileyGridWnd* Grid() const { return m_grid; }

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  SmileyGridWnd* m_grid;
};
