#pragma once
// The user indicator's property sheet: the General page (notes, own scale,
// alerts, and debugging for an indicator being placed), one page per valid
// plot, and — for an indicator on a chart — the Inputs page, whose edited
// expressions are bound to the script's inputs on OK. Pages write their edits
// into the caller's settings only on OK.
#include <QDialog>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/el_library_file.h"
#include "strategy/ui/plot_props_page.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTreeWidget;

namespace script {
class ELang_Script;
class EL_ParsedExpression;
}  // namespace script

namespace indicator_sheet {

// 282 "Общие".
class CUserIndGenProps : public SheetPage {
  Q_OBJECT
 public:
  CUserIndGenProps(script::EL_IndicatorSettings& settings, bool isNew, QWidget* parent = nullptr);
  void OnOK() override;
  // "Отладочный режим" (1126), shown only for an indicator being placed.
  bool Debug() const;

 private:
  script::EL_IndicatorSettings& m_settings;
  QPlainTextEdit* m_notes;
  QCheckBox* m_ownScale;
  QCheckBox* m_alerts;
  QCheckBox* m_debug;
};

// 286 "Редактирование входного параметра": one input's expression; OK only
// with an expression that parses.
class CUserIndInputEdit : public QDialog {
  Q_OBJECT
 public:
  CUserIndInputEdit(const std::string& name, const std::string& text, QWidget* parent = nullptr);
  ~CUserIndInputEdit() override;
  void accept() override;
  std::string Text() const;
  // The expression parsed on OK (none before).
  std::unique_ptr<script::EL_ParsedExpression> TakeExpression();

 private:
  QLineEdit* m_name;
  QLineEdit* m_text;
  std::unique_ptr<script::EL_ParsedExpression> m_parsed;
};

// 284 "Входные данные": the script's inputs (1137: name and expression) and
// "Редактировать..." (1052).
class CUserIndInputProps : public SheetPage {
  Q_OBJECT
 public:
  explicit CUserIndInputProps(script::ELang_Script& script, QWidget* parent = nullptr);
  ~CUserIndInputProps() override;
  // Binds the pending expressions to their inputs, in name order.
  void OnOK() override;
  bool Changed() const { return m_changed; }
  void OnEdit();

 private:
  script::ELang_Script& m_script;
  QTreeWidget* m_list;
  std::map<std::string, std::unique_ptr<script::EL_ParsedExpression>> m_pending;
  bool m_changed = false;
};

class CUserIndPropsSheet : public QDialog {
  Q_OBJECT
 public:
  // `startPlot`: the plot whose page opens first (1..4); General when 0 or
  // when that plot has no page.
  CUserIndPropsSheet(script::EL_IndicatorSettings& settings, const std::string& caption, bool isNew,
                     QWidget* parent = nullptr, int startPlot = 0);
  // A page after the others (the chart's Inputs page); the sheet owns it.
  void AddPage(SheetPage* page, const std::string& title);
  CUserIndGenProps& General() const { return *m_general; }
  // The page of plot 1..4, or none when the plot is not valid.
  CUserIndPlotProps* PlotPage(int plot) const;
  QTabWidget* Tabs() const { return m_tabs; }
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QTabWidget* m_tabs;
  CUserIndGenProps* m_general;
  CUserIndPlotProps* m_plots[4] = {};
  std::vector<SheetPage*> m_pages;
  int m_startPlot;
  bool m_started = false;
};

}  // namespace indicator_sheet
