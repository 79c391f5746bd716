#pragma once
// The tick data dialog: the bars the tick picker spanned, listed with their
// times and prices; they can be selected, copied to the clipboard as plain
// text or in the MetaStock layout, and edited row by row in the edit-tick
// dialogs. An edit changes the list (and what is copied), not the chart's
// data: the data manager accepts no edits.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "chart/tick_data_rows.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

// The edit dialog of one row: Bid and Ask of a tick chart (EditTickDlg) or
// Open, High, Low and Close (EditBarDlg), captioned "Edit tick".
class Gpp_EditTickDialog : public QDialog {
 public:
  Gpp_EditTickDialog(const std::vector<std::string>& labels, const std::vector<std::string>& texts, QWidget* parent);
  std::vector<std::string> texts() const;
  // For the harness and tests: the field of a label.
  QLineEdit* field(std::size_t i) const { return i < m_fields.size() ? m_fields[i] : nullptr; }

 private:
  std::vector<QLineEdit*> m_fields;
};

class TickDataDlg : public QDialog {
 public:
  enum ControlId { kList = 1051, kSelectAll = 1049, kCopy = 1050, kEdit = 1052, kCopyMetaStock = 1053 };

  TickDataDlg(Gpp_TickData& data, int first, int last, QWidget* parent);

  void selectAll();
  // The plain copy and the MetaStock copy of the selected rows, put on the
  // clipboard; both return the text.
  std::string copy();
  std::string copyMetaStock();
  // Edits the focused row (none: the edit dialog opens empty and changes
  // nothing); the texts are normalised; false when cancelled.
  bool edit();
  // The row that has the focus (-1: none); the harness sets it.
  void setFocusedRow(int row);

  const Gpp_TickRows& rows() const { return m_rows; }
  QTreeWidget* list() const { return m_list; }
  std::vector<bool> selection() const;

 private:
  void fillList();
  void putOnClipboard(const std::string& text);

  Gpp_TickData& m_data;
  Gpp_TickRows m_rows;
  QTreeWidget* m_list;
  QPushButton* m_metaStock;
};

// How the dialogs are run: exec() by default; the harness and tests script
// them.
using Gpp_TickDialogRunner = std::function<int(TickDataDlg& dialog)>;
using Gpp_TickEditRunner = std::function<int(Gpp_EditTickDialog& dialog)>;
void SetTickDialogRunners(Gpp_TickDialogRunner dialog, Gpp_TickEditRunner edit);

// Installs the dialog as the chart engine's tick data viewer.
void InstallTickDataDialog();
