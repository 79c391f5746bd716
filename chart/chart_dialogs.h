#pragma once
// The property sheets of the drawing objects and the tick data dialog, as
// the chart engine sees them: one installable function per sheet, given
// the values by reference and answering true on OK (the values then hold
// what the user confirmed). The GUI installs the real dialogs; tests and the
// probe install scripted ones. With nothing installed a sheet answers
// Cancel and changes nothing.
#include <cstdint>
#include <functional>
#include <string>

#include "chart/graph_element.h"
#include "foundation/ole_date_time.h"

class Gpp_Font;
class Gpp_FiboLevels;

// The two points of a line object as its position pages show them.
struct Gpp_LinePoints {
  double val1 = 0;
  std::int32_t time1 = 0;
  double val2 = 0;
  std::int32_t time2 = 0;
};

// What the tick data dialog reads: the picked bars of a chart.
class Gpp_TickData {
 public:
  virtual ~Gpp_TickData() = default;
  virtual int count() = 0;
  virtual double close(int i) = 0;
  virtual double upperValue(int i) = 0;
  virtual double lowerValue(int i) = 0;
  virtual double open(int i) = 0;
  // The bar's local date-time in whole days.
  virtual int itemData(int i) = 0;
  virtual OleDateTime dateTime(int i) = 0;
  virtual void invalidateChart() = 0;
  virtual std::int32_t instrument() = 0;
  // Minutes; 0 for ticks.
  virtual std::int32_t period() = 0;
  // "%.4f" of the price.
  virtual std::string formatPrice(double x) = 0;
};

class Gpp_ChartDialogs {
 public:
  using VLineEditor = std::function<bool(std::int32_t& time, Gpp_Pen& pen)>;
  using HLineEditor = std::function<bool(double& value, Gpp_Pen& pen)>;
  using CLineEditor = std::function<bool(Gpp_LinePoints& points, Gpp_Pen& pen, std::int32_t& prolong1, std::int32_t& prolong2)>;
  using FiboRetrEditor = std::function<bool(Gpp_FiboLevels& levels, bool& isContinuous, Gpp_LinePoints& points,
                                            Gpp_Pen& linePen, Gpp_Pen& levelPen)>;
  using FiboArcsEditor = std::function<bool(Gpp_FiboLevels& levels, std::int32_t& isEllipse, double& scale,
                                            Gpp_LinePoints& points, Gpp_Pen& linePen, Gpp_Pen& levelPen)>;
  using FiboFanEditor =
      std::function<bool(Gpp_FiboLevels& levels, Gpp_LinePoints& points, Gpp_Pen& linePen, Gpp_Pen& levelPen)>;
  using TextEditor = std::function<bool(std::string& text, double& price, std::int32_t& time, Gpp_Font& font)>;
  // Shows the picked bars first..last; modal.
  using TickDataViewer = std::function<void(Gpp_TickData& data, int first, int last)>;

  static void setVLineEditor(VLineEditor editor);
  static void setHLineEditor(HLineEditor editor);
  static void setCLineEditor(CLineEditor editor);
  static void setFiboRetrEditor(FiboRetrEditor editor);
  static void setFiboArcsEditor(FiboArcsEditor editor);
  static void setFiboFanEditor(FiboFanEditor editor);
  static void setTextEditor(TextEditor editor);
  static void setTickDataViewer(TickDataViewer viewer);

  static bool editVLine(std::int32_t& time, Gpp_Pen& pen);
  static bool editHLine(double& value, Gpp_Pen& pen);
  static bool editCLine(Gpp_LinePoints& points, Gpp_Pen& pen, std::int32_t& prolong1, std::int32_t& prolong2);
  static bool editFiboRetr(Gpp_FiboLevels& levels, bool& isContinuous, Gpp_LinePoints& points, Gpp_Pen& linePen,
                           Gpp_Pen& levelPen);
  static bool editFiboArcs(Gpp_FiboLevels& levels, std::int32_t& isEllipse, double& scale, Gpp_LinePoints& points,
                           Gpp_Pen& linePen, Gpp_Pen& levelPen);
  static bool editFiboFan(Gpp_FiboLevels& levels, Gpp_LinePoints& points, Gpp_Pen& linePen, Gpp_Pen& levelPen);
  static bool editText(std::string& text, double& price, std::int32_t& time, Gpp_Font& font);
  // Nothing when no viewer is installed.
  static void showTickData(Gpp_TickData& data, int first, int last);
};
