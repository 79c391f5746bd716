#pragma once
// The strategy file dialogs: the signal list (numbered or not, with the
// entry and exit flags of each signal), the picker of available signals, a
// signal's properties, the strategy selection (create, edit, delete) and the
// strategy file sheet (a wizard when creating, tabs when editing) with its
// General and Signals pages. Damaged signal and strategy files are left out
// of every list as missing ones are.
#include <QDialog>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "script/el_library_file.h"

// The definition names its signal list "signals", which Qt defines as a
// keyword: it is read here with the keyword put aside.
#pragma push_macro("signals")
#undef signals
#include "strategy/strategy_definition.h"
namespace strategy_dialogs {
inline std::vector<std::string>& SignalNames(StrategyDefinition& definition) { return definition.signals; }
}  // namespace strategy_dialogs
#pragma pop_macro("signals")

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace script {
class EL_LibraryReader;
class EL_SignalSource;
}  // namespace script

namespace strategy_dialogs {

// A signal loaded from a reader positioned at it; none when it is damaged.
std::unique_ptr<script::EL_SignalSource> LoadSignal(const std::string& name, script::EL_LibraryReader& reader);

// 403: signals in display order, owned. The flag columns (Buy, Sell, long
// exit, short exit: bits 1, 4, 2, 8) hold "1" where the signal has the flag;
// the delegate draws the flag picture there.
class Gpp_SignalsList : public QTreeWidget {
  Q_OBJECT
 public:
  explicit Gpp_SignalsList(QWidget* parent = nullptr);
  ~Gpp_SignalsList() override;
  void Init(bool numbered);
  void AddSignal(std::unique_ptr<script::EL_SignalSource> signal);
  // The compiled signal of that name (folder, else system library); nothing
  // when it is missing or damaged.
  void AddByName(const std::string& name);
  bool Contains(const std::string& name) const;
  std::unique_ptr<script::EL_SignalSource> TakeSelected();
  // One place up (the first goes last) or down (the last goes first); the
  // moved row stays selected. False without a selection.
  bool MoveUp();
  bool MoveDown();
  // Sorts by a column: the name byte-wise, a flag column with the flag first.
  void SortByColumn(int column);
  std::vector<std::string> Names() const;
  const script::EL_SignalSource* Selected() const;
  int FirstDataColumn() const { return m_numbered ? 1 : 0; }
  bool Numbered() const { return m_numbered; }

 private:
  void Rebuild(int selected);
  bool m_numbered = false;
  std::vector<std::unique_ptr<script::EL_SignalSource>> m_order;
};

// 397 "Доступные сигналы": every compiled signal (the system library's, then
// the folder's); OK ("Выбрать") takes the selected one.
class Dlg_AvailableSignals : public QDialog {
  Q_OBJECT
 public:
  explicit Dlg_AvailableSignals(QWidget* parent = nullptr);
  ~Dlg_AvailableSignals() override;
  std::unique_ptr<script::EL_SignalSource> TakeChosen() { return std::move(m_chosen); }
  void accept() override;
  Gpp_SignalsList* List() const { return m_list; }

 private:
  Gpp_SignalsList* m_list;
  QPlainTextEdit* m_notes;
  std::unique_ptr<script::EL_SignalSource> m_chosen;
};

// 396 "Свойства сигнала": the signal's notes (1128).
class Dlg_TradingSignalProps : public QDialog {
  Q_OBJECT
 public:
  Dlg_TradingSignalProps(script::EL_SignalInfo& info, QWidget* parent = nullptr);
  void accept() override;

 private:
  script::EL_SignalInfo& m_info;
  QPlainTextEdit* m_notes;
};

// 422: name (407) and notes (1128). A new strategy (empty name) starts as
// "MyStrategy" and must get a valid name no strategy has yet.
class Pg_StrategyProps_General : public QWidget {
  Q_OBJECT
 public:
  Pg_StrategyProps_General(const std::string& name, StrategyDefinition& definition, bool readOnly,
                           QWidget* parent = nullptr);
  bool IsNew() const { return m_isNew; }
  std::string Name() const;
  QString Title() const;
  // Leaving the page: false (with a box) keeps the user on it.
  bool Validate();

 private:
  StrategyDefinition& m_definition;
  bool m_isNew;
  QLineEdit* m_name;
  QPlainTextEdit* m_notes;
};

// 425 "Сигналы": the strategy's signals in order (403, numbered), "Добавить"
// (1028), "Удалить" (434), "Выше" (435), "Ниже" (436).
class Pg_StrategyProps_Signals : public QWidget {
  Q_OBJECT
 public:
  Pg_StrategyProps_Signals(StrategyDefinition& definition, bool readOnly, QWidget* parent = nullptr);
  // An empty list is refused; else the definition takes the names in order.
  bool Validate();
  void OnAdd();
  Gpp_SignalsList* List() const { return m_list; }

 private:
  StrategyDefinition& m_definition;
  Gpp_SignalsList* m_list;
};

// The strategy file sheet: "Свойства стратегии NAME". Creating (empty name):
// a wizard, General then Signals ("next", "back", "finish" buttons);
// editing: the two pages as tabs with OK and Cancel. A page is validated
// when it is left and on Next, Finish and OK.
class Props_TradingStrategy : public QDialog {
  Q_OBJECT
 public:
  Props_TradingStrategy(QWidget* parent, const std::string& name, StrategyDefinition& definition, bool readOnly);
  Pg_StrategyProps_General& General() const { return *m_general; }
  Pg_StrategyProps_Signals& Signals() const { return *m_signals; }
  bool IsWizard() const { return m_wizard; }
  void accept() override;
  void Next();
  void Back();

 private:
  void ShowWizardPage(int page);
  bool m_wizard;
  Pg_StrategyProps_General* m_general;
  Pg_StrategyProps_Signals* m_signals;
  QStackedWidget* m_stack = nullptr;
  QTabWidget* m_tabs = nullptr;
  QPushButton* m_next = nullptr;
  QPushButton* m_back = nullptr;
  QPushButton* m_finish = nullptr;
  int m_currentTab = 0;
};

// 398 "Выберите торговую стратегию": the strategies (416: name, "SYS" for
// built-in ones), "Создать..." (417), "Редактировать..." (418), "Удалить..."
// (419); OK ("Применить") gives the chosen name.
class Dlg_SelectStrategy : public QDialog {
  Q_OBJECT
 public:
  explicit Dlg_SelectStrategy(QWidget* parent = nullptr);
  const std::string& SelectedName() const { return m_name; }
  void accept() override;
  void OnCreate();
  void OnEdit();
  void OnDelete();

 private:
  // The selected row's name and kind; false without one.
  bool TakeSelection();
  // Writes the definition; false (after a box naming the file) when it
  // cannot be written, the old file kept.
  bool Save(const std::string& name, const StrategyDefinition& definition);
  QTreeWidget* m_list;
  std::string m_name;
  bool m_builtIn = false;
};

}  // namespace strategy_dialogs
