#pragma once
// The chat's four modal dialogs:
//   Dlg_ChatSettings   the user's message colour and three preferences,
//                      saved on the server (query 2007);
//   Dlg_ChatDelRoom    deletes the user's own rooms (2009, 2011);
//   Dlg_ChatGotoRoom   chooses a room, to go there or to invite someone;
//   Dlg_PickASmilie    a popup grid of the 60 smileys (SmileyGridWnd);
//                      a click outside it, a right click or leaving it
//                      cancels.
// Room names and nicks come from other users: they are shown as plain text.
#include <QDialog>
#include <QToolTip>
#include <QWheelEvent>
#include <functional>
#include <string>

#include "chat/ui/smiley_text_wnd.h"

class QCheckBox;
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
  void accept() override;
  KColorPickBtn* ColourButton() const { return m_colour; }

 private:
  KColorPickBtn* m_colour;
  QCheckBox* m_specialMessages;
  QCheckBox* m_latestOnTop;
  QCheckBox* m_autoLogin;
  bool m_settingsSaved = false;
};

class Dlg_ChatDelRoom : public QDialog {
  Q_OBJECT
 public:
  explicit Dlg_ChatDelRoom(QWidget* parent = nullptr);
  QTreeWidget* List() const { return m_list; }
  void DeleteSelected();

 private:
  QTreeWidget* m_list;
};

class Dlg_ChatGotoRoom : public QDialog {
  Q_OBJECT
 public:
  // An empty title: "go to room", with the common room offered first.
  explicit Dlg_ChatGotoRoom(const std::string& title, QWidget* parent = nullptr);
  void accept() override;
  QTreeWidget* List() const { return m_list; }

  int m_roomId = 0;
  std::string m_roomName;
  std::string m_roomOwner;

 private:
  QTreeWidget* m_list;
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
