#pragma once
// The two read-only views that are not grid views - the system messages
// (dates and wrapped texts, newest last) and one instrument's ticks (newest
// on top, 500 at most) - and the two small dialogs of the trading windows:
// the instrument choice of the tick view and the account's access
// passwords.
#include <QDialog>
#include <functional>
#include <string>

#include "data/tasks/task_params.h"
#include "shell/ui/velmora_view.h"
#include "shell/ui/word_wrap_grid.h"
#include "trading/core/table_rows.h"

class QComboBox;
class SessionManager;
class QLineEdit;

namespace platform::grid {
class CGridCtrl;
}

class BackgroundListCtrl;

namespace trading_views {

// The system messages' grid: the text column takes the width the date leaves.
class SysMessagesGrid : public WordWrapGrid {
  Q_OBJECT
 public:
  static constexpr int kDateWidth = 110;
  using WordWrapGrid::WordWrapGrid;
  int GetWrapColumn() const override { return 1; }
  int GetOtherColumnsWidth() const override { return ScaleWidth(kDateWidth); }
};

class CSysMessagesView : public CVelmoraView {
  Q_OBJECT
 public:
  CSysMessagesView();
  int GetViewType() const override { return 15; }
  std::string GetViewName() const override { return "SysMessages"; }
  std::string GetTitle() const override;
  ViewTaskKey GetTaskKey() const override { return ViewTaskKey(m_params, task_kind::kSysMessages); }
  void SaveXml(XML_Parser::Writer&) override {}
  void LoadXml(const XML_Parser::Tag& view) override;
  void OnInitialUpdate() override;
  bool OnCommand(int id) override;
  platform::ui::LRESULT WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                   platform::ui::LPARAM lparam) override;
  SysMessagesGrid* Grid() const { return m_grid; }
  bool Detached() const { return m_detached; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Start();

  Npp_SysMsgParams m_params;
  SysMessagesGrid* m_grid = nullptr;
  trading::SysMessageRows m_rows;
  bool m_detached = false;
};

// How the tick view asks for its instrument: the label chosen, empty when
// cancelled. The program runs Dlg_SelectInstrument; tests answer it.
using InstrumentChooser = std::function<std::string(QWidget* parent)>;
void SetInstrumentChooser(InstrumentChooser chooser);

class CTickView : public CVelmoraView {
  Q_OBJECT
 public:
  CTickView();
  int GetViewType() const override { return 10; }
  std::string GetViewName() const override { return "Ticks"; }
  std::string GetTitle() const override;
  ViewTaskKey GetTaskKey() const override { return ViewTaskKey(m_params, task_kind::kTick); }
  void SaveXml(XML_Parser::Writer& writer) override { m_params.writeXml(writer); }
  void LoadXml(const XML_Parser::Tag& view) override;
  void OnInitialUpdate() override;
  // A view read before any list came shows the list's first instrument now.
  void OnInstrumentsArrived() override;
  bool OnCommand(int id) override;
  platform::ui::LRESULT WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                   platform::ui::LPARAM lparam) override;
  void UpdateCaption();
  // Asks for the instrument; a known one attaches the view to its ticks.
  // False (the view left as it was) when cancelled or unknown.
  bool ChooseInstrument();
  int Instrument() const { return m_params.m_instrument; }
  BackgroundListCtrl* List() const { return m_list; }
  const trading::TickRows& Model() const { return m_rows; }
  bool Detached() const { return m_detached; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void CreateList();
  void ShowRows();
  void Start();
  // The list's first instrument, for a view whose screen named none; false
  // (the view then awaits the list) when there is no list.
  bool ShowFirstInstrument();

  Npp_TickParams m_params;
  BackgroundListCtrl* m_list = nullptr;
  trading::TickRows m_rows;
  bool m_detached = false;
  bool m_awaitsList = false;  // read naming no instrument while no list was known
};

// "Выберите инструмент:": an editable list of the instruments' labels.
class Dlg_SelectInstrument : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 160;
  explicit Dlg_SelectInstrument(QWidget* parent);
  // The label chosen or typed; empty unless the dialog ended with OK.
  std::string Result() const { return m_result; }
  QComboBox* Combo() const { return m_combo; }
  void accept() override;

 private:
  QComboBox* m_combo;
  std::string m_result;
};

// "Определение прав доступа ко счету": the view-only and the trading
// password, each with its confirmation.
class Dlg_AccountAccessRights : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 392;
  explicit Dlg_AccountAccessRights(QWidget* parent);
  ~Dlg_AccountAccessRights() override;
  // Taken by the caller after OK; the dialog keeps no copy after Clear.
  const std::string& ViewPassword() const { return m_view; }
  const std::string& TradingPassword() const { return m_trading; }
  // Wipes the passwords and empties the edits (after they were sent).
  void Clear();
  QLineEdit* Edit(int control) const;
  void accept() override;
  // What OK does once the passwords match: without a sender the dialog
  // closes with them; with one, the sender gets them (trading, view) and
  // the dialog stays, saying that they are on their way, until Sent.
  using Sender = std::function<void(const std::string& trading, const std::string& view)>;
  void SetSender(Sender send) { m_send = std::move(send); }
  bool Sending() const { return m_sending; }
  void Sent();

 private:
  QLineEdit* m_edits[4];
  std::string m_view, m_viewConfirm, m_trading, m_tradingConfirm;
  Sender m_send;
  bool m_sending = false;
};

// Runs the access-password dialog: OK sends the two passwords to the server
// on a worker, the dialog saying so until the answer comes, and a box says
// how it went (also when the trader closed the dialog meanwhile). The
// passwords are wiped once sent.
void RunAccountAccessRights(QWidget* parent, SessionManager& session);

}  // namespace trading_views
