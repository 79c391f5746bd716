#pragma once
// CGridView: the base of the table views (account, trades, orders,
// settled trades, orders journal, position review, rates). It fills the
// area under the caption bar with one CMarloGridCtrl and owns what the
// table views share: the grid's set-up, colour and font size, the "Grid"
// settings in the screen file, the table filter and its dialog, the
// context-menu commands, refresh, printing, and the order in which a new
// or a loaded view attaches to the data manager. The concrete views add
// their columns, their task parameters and the filling of the grid.
#include <functional>
#include <string>
#include <vector>

#include "data/table_filter.h"
#include "foundation/ole_date_time.h"
#include "platform/qt/image_list.h"
#include "shell/ui/velmora_view.h"

class CMarloGridCtrl;
class QDialog;

namespace grid_cmd {
inline constexpr int kLarger = 226;
inline constexpr int kSmaller = 227;
inline constexpr int kProperties = 32930;
inline constexpr int kFilter = 32901;
inline constexpr int kCopy = 32931;
inline constexpr int kSave = 32932;
inline constexpr int kRefresh = 32882;  // F5
inline constexpr int kPrint = 57607;
}  // namespace grid_cmd

class CGridView : public CVelmoraView {
  Q_OBJECT
 public:
  static constexpr int kGridId = 100;
  static constexpr COLORREF kDefaultGridColor = 0xEBD296;

  explicit CGridView(QWidget* parent = nullptr);
  ~CGridView() override;

  // --- the operations a table view can change, in order ---
  // Caption = GetTitle + " " + the period text of the filter's dates.
  virtual void UpdateCaption();
  // Runs the filter dialog on a copy of the filter; on OK the filter takes
  // the new values and the result is true. With `detach` the view is moving
  // to the task of the new filter (OnFilter does the move).
  virtual bool EditFilter(TableFilter* filter, bool detach);
  virtual void OnFilterChanged(const TableFilter& oldFilter, const TableFilter& newFilter) {}
  // False: a new view asks for its filter before it attaches.
  virtual bool SkipsInitialFilter() const { return false; }
  // Filter dialog sections to hide: 1 instruments, 2 volume, 4 buy/sell, 8 dates.
  virtual int GetHiddenFilterSections() const { return 0; }
  virtual void LoadTaskParams(const XML_Parser::Tag& view) {}
  virtual void SaveTaskParams(XML_Parser::Writer& writer) {}
  virtual void SetupColumns() {}
  // The filter inside the view's task parameters.
  virtual TableFilter* GetTableFilter() { return nullptr; }

  void OnInitialUpdate() override;
  // A filter that awaited the list takes every instrument of it, and the
  // view moves to its task as after the filter dialog.
  void OnInstrumentsArrived() override;
  void SaveXml(XML_Parser::Writer& writer) override;
  void LoadXml(const XML_Parser::Tag& view) override;
  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, platform::qt::CommandState& state) override;

  void CreateGrid();
  // Appends the grid's items to the context menu after the base's separator.
  void BuildContextMenu();
  // Widens the columns as set up to their header texts.
  void FitHeaders();
  // The "Grid" element of a View element; nothing when there is none.
  void LoadGridSettings(const XML_Parser::Tag& view);
  void SetGridBkColor(COLORREF color);
  // The filter dialog; on OK the view moves to the new filter's task.
  void OnFilter();

  // Cell texts of the concrete views.
  void SetCellNumber(int row, int col, double value, int precision);
  void SetCellInt(int row, int col, int value);
  void SetCellDate(int row, int col, const OleDateTime& when);
  void SetCellTime(int row, int col, const OleDateTime& when);
  // The date in the cell, the time in the one to its right.
  void SetCellDateTime(int row, int col, const OleDateTime& when);

  // Runs a rewrite of the grid's rows and puts the focus cell back on the
  // record it was on (the row whose key columns hold the same texts), in the
  // same column; without that record no cell keeps the focus, so that Enter
  // never acts on another record than the one the trader saw.
  void KeepFocusedRecord(const std::function<void()>& rewrite);
  // The columns whose texts tell a record's row from the others'.
  virtual std::vector<int> RecordKeyColumns() const { return {0, 1}; }

  // Every row, the header included: cells separated by a tab, each row
  // ended by CR LF.
  std::string GetTableText() const;
  CMarloGridCtrl* Grid() const { return m_grid; }
  COLORREF GridColor() const { return m_gridColor; }
  const platform::qt::KImageList& HeaderImages() const { return m_headerImages; }

  // How the view's modal dialogs (the filter, the grid properties) run:
  // true for OK. Tests and the harness answer them; null restores exec().
  using DialogRunner = std::function<bool(QDialog& dialog)>;
  static void SetDialogRunner(DialogRunner runner);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Presses and double clicks the grid forwards, in its viewport's points.
  void OnGridMouse(unsigned message, QPoint point);

 private:
  void Refresh();
  void CopyToClipboard();
  void SaveToFile();
  void Print();
  void EditProperties();
  void ChangeFontSize(int step);
  void PlaceGrid();
  void ShowSortImage();
  // The filter takes the values of `next` after OnFilterChanged saw both.
  void ChangeFilter(TableFilter& filter, const TableFilter& next);
  // Moves the view to the task of its filter now, and shows it.
  void FollowFilter();

  COLORREF m_gridColor = kDefaultGridColor;
  CMarloGridCtrl* m_grid = nullptr;
  platform::qt::KImageList m_headerImages;
};
