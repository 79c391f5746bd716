/*
 * Passes requests to edit a drawing object or to show tick data on to functions installed
 * beforehand. The set functions fill one table shared by the whole process, and the edit functions
 * look up their entry there at each call, so a later installation takes effect at once. Values
 * travel by reference through to the installed function, whose answer is returned unchanged.
 */
#include "chart/chart_dialogs.h"

namespace {

// One slot per sheet; a default-constructed std::function is empty, which is how a sheet without a
// dialog is recognised.
struct Installed {
  Gpp_ChartDialogs::VLineEditor vline;
  Gpp_ChartDialogs::HLineEditor hline;
  Gpp_ChartDialogs::CLineEditor cline;
  Gpp_ChartDialogs::FiboRetrEditor fiboRetr;
  Gpp_ChartDialogs::FiboArcsEditor fiboArcs;
  Gpp_ChartDialogs::FiboFanEditor fiboFan;
  Gpp_ChartDialogs::TextEditor text;
  Gpp_ChartDialogs::TickDataViewer tickData;
};

// Sheets open on the GUI thread only, so the table needs no lock.
Installed& Dialogs() {
  // Built on the first call, so the setters also work from the start-up code of other static
  // objects, whatever their order.
  static Installed installed;
  return installed;
}

}  // namespace

// Installing replaces the former editor, and an empty function removes it. The same holds for the
// setters below.
void Gpp_ChartDialogs::setVLineEditor(VLineEditor e) { Dialogs().vline = std::move(e); }
void Gpp_ChartDialogs::setHLineEditor(HLineEditor e) { Dialogs().hline = std::move(e); }
void Gpp_ChartDialogs::setCLineEditor(CLineEditor e) { Dialogs().cline = std::move(e); }
void Gpp_ChartDialogs::setFiboRetrEditor(FiboRetrEditor e) { Dialogs().fiboRetr = std::move(e); }
void Gpp_ChartDialogs::setFiboArcsEditor(FiboArcsEditor e) { Dialogs().fiboArcs = std::move(e); }
void Gpp_ChartDialogs::setFiboFanEditor(FiboFanEditor e) { Dialogs().fiboFan = std::move(e); }
void Gpp_ChartDialogs::setTextEditor(TextEditor e) { Dialogs().text = std::move(e); }
void Gpp_ChartDialogs::setTickDataViewer(TickDataViewer v) { Dialogs().tickData = std::move(v); }

// The slot is tested first because calling an empty std::function throws; the short circuit then
// gives false with time and pen untouched. The other edit functions follow the same pattern.
bool Gpp_ChartDialogs::editVLine(std::int32_t& time, Gpp_Pen& pen) {
  return Dialogs().vline && Dialogs().vline(time, pen);
}

bool Gpp_ChartDialogs::editHLine(double& value, Gpp_Pen& pen) { return Dialogs().hline && Dialogs().hline(value, pen); }

bool Gpp_ChartDialogs::editCLine(Gpp_LinePoints& points, Gpp_Pen& pen, std::int32_t& prolong1, std::int32_t& prolong2) {
  return Dialogs().cline && Dialogs().cline(points, pen, prolong1, prolong2);
}

bool Gpp_ChartDialogs::editFiboRetr(Gpp_FiboLevels& levels, bool& isContinuous, Gpp_LinePoints& points,
                                    Gpp_Pen& linePen, Gpp_Pen& levelPen) {
  return Dialogs().fiboRetr && Dialogs().fiboRetr(levels, isContinuous, points, linePen, levelPen);
}

bool Gpp_ChartDialogs::editFiboArcs(Gpp_FiboLevels& levels, std::int32_t& isEllipse, double& scale,
                                    Gpp_LinePoints& points, Gpp_Pen& linePen, Gpp_Pen& levelPen) {
  return Dialogs().fiboArcs && Dialogs().fiboArcs(levels, isEllipse, scale, points, linePen, levelPen);
}

bool Gpp_ChartDialogs::editFiboFan(Gpp_FiboLevels& levels, Gpp_LinePoints& points, Gpp_Pen& linePen,
                                   Gpp_Pen& levelPen) {
  return Dialogs().fiboFan && Dialogs().fiboFan(levels, points, linePen, levelPen);
}

bool Gpp_ChartDialogs::editText(std::string& text, double& price, std::int32_t& time, Gpp_Font& font) {
  return Dialogs().text && Dialogs().text(text, price, time, font);
}

// There is no answer to pass back, so a missing viewer cannot be told from a closed one.
void Gpp_ChartDialogs::showTickData(Gpp_TickData& data, int first, int last) {
  if (Dialogs().tickData) Dialogs().tickData(data, first, last);
}
