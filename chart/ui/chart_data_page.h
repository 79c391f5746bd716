#pragma once
// "Данные": what a chart shows (instrument, period, the last N bars live or
// the bars between two dates) and whether the screen's other charts may
// read it as a data stream. The first page of both chart sheets; it edits
// the parameters and stream number it is given once the sheet's OK has
// checked every page.
#include <QDate>
#include <QPoint>
#include <functional>

#include "chart/ui/chart_properties_sheet.h"
#include "data/tasks/task_params.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class StreamSlotTable;
class Gpp_ChartView;

class Npp_ChartFilterDlg : public Gpp_SheetPage {
  Q_OBJECT
 public:
  static constexpr int kMaxBars = 1000;

  // `refid` is the view's stream number; after OK it holds the number
  // chosen, 1 when the chart is not shared. `slots` may be null (no screen).
  Npp_ChartFilterDlg(Npp_ChartParams& params, int& refid, const StreamSlotTable* slots, const Gpp_ChartView* view,
                     QWidget* parent = nullptr);

  bool validate() override;
  void apply() override;
  bool leave() override;

  // How the calendar buttons pick a date: the date chosen, or an invalid
  // one when cancelled (the program's calendar by default).
  using DatePicker = std::function<QDate(const QDate& shown, const QPoint& at)>;
  void SetDatePicker(DatePicker picker) { m_picker = std::move(picker); }

 private:
  void ApplyStates();
  void OnTillNow();
  void CheckBarsCount();
  // The count in the field becomes the one a refused text puts back: when
  // the typing ends (Enter, the focus leaving) or a spin step lands; the
  // page's own corrections (1000, 1) are accepted as they are made.
  void AcceptBars();
  // Puts back the count accepted before, selected for the next keys, and
  // tells why what the field holds is no count (`typed`, empty for an
  // empty field).
  void RefuseBars(const std::string& typed);
  // The range check of the stream index (2..50); false after its box.
  bool ExchangeIndex();
  bool CheckStreamIndex();
  void PickDate(bool from);

  Npp_ChartParams& m_params;
  int& m_refid;
  const StreamSlotTable* m_slots;
  const Gpp_ChartView* m_view;
  DatePicker m_picker;
  Npp_ChartParams m_result;
  int m_index = 2;
  bool m_checking = false;  // a box of the bars check is up
  // The count as last accepted, put back over a text that is no number:
  // never the digits typed before the wrong key, which nobody asked for.
  QString m_barsAccepted;
  QComboBox* m_instrument;
  QComboBox* m_period;
  QRadioButton* m_live;
  QRadioButton* m_historical;
  QLineEdit* m_bars;
  QLineEdit* m_fromDate;
  QLineEdit* m_fromTime;
  QLineEdit* m_toDate;
  QLineEdit* m_toTime;
  QPushButton* m_fromButton;
  QPushButton* m_toButton;
  QCheckBox* m_tillNow;
  QCheckBox* m_share;
  QLineEdit* m_streamIndex;
};

// Opens "Chart Initialization" with the data page over the view's own
// parameters and stream number; false when cancelled.
bool RunChartInitSheet(QWidget* parent, Npp_ChartParams& params, int& refid, const StreamSlotTable* slots,
                       const Gpp_ChartView* view);
