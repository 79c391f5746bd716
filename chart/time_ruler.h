#pragma once
// The time axis under the panes: maps bar indices to x, keeps the visible
// bar interval, scrolls and zooms, picks a time-grid unit that fits the
// zoom, lays out and draws the time labels with their date boxes, and is
// written to and read from the chart's XML.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/axis_strip.h"
#include "chart/time_grid.h"

class Gpp_DataSource;
class TimeRuler;

// One label of the time axis.
struct Gpp_TimeLabel {
  int x = 0;
  bool major = false;  // starts a new date (has a date text, not the first)
  std::string main;
  std::string date;
  std::string suffix;
};

// What a grid pass knows about the visible bars.
struct Gpp_TimeLabelLayout {
  int firstBar = 0;       // first existing bar in view
  int lastBar = -1;       // last existing bar in view
  int firstVisible = 0;   // ceil(scope lower)
  int lastVisible = -1;   // floor(scope upper)
  double pixelsPerBar = 0;
  std::int32_t period = 0;  // seconds
  double span = 0;          // seconds one label needs
  int minSpacing = 0;       // the unit's sample width, pixels
  int referenceWidth = 0;
  int currentWidth = 0;
  // max(minimum spacing, minimum spacing x width / reference width),
  // truncated; stores the width as the current one.
  int labelSpacing(int width);
};

enum class Gpp_TimeUnitKind { Ticks, Seconds, Minutes, Hours, DaysWithWeekday, Days, Weeks, Months, Quarters, Years };
const char* Gpp_TimeUnitName(Gpp_TimeUnitKind kind);

class Gpp_TimeGridUnit {
 public:
  Gpp_TimeGridUnit(TimeRuler& ruler, const Gpp_TimeLabelLayout& layout, Gpp_TimeUnitKind kind, std::int32_t step, int every);
  virtual ~Gpp_TimeGridUnit() = default;

  // Walks the visible bars and emits the unit's labels.
  virtual void drawGrid(Gpp_DrawingContext& dc);
  // Fills the three texts for a label at that time.
  virtual void formatLabel(std::int32_t time, bool withDate);

  // Records the texts at bar index i on the ruler.
  void emitLabel(Gpp_DrawingContext& dc, int i);

  Gpp_TimeUnitKind kind() const { return m_kind; }
  std::int32_t step() const { return m_step; }
  // Minutes or hours between labels of those units; 1 for the others.
  int every() const { return m_every; }
  const Gpp_TimeLabelLayout& layout() const { return m_layout; }

 protected:
  void walkBySpacing(Gpp_DrawingContext& dc);
  void walkCalendar(Gpp_DrawingContext& dc, Gpp_CalendarUnit unit);

  TimeRuler& m_ruler;
  Gpp_TimeLabelLayout m_layout;
  Gpp_TimeUnitKind m_kind;
  std::int32_t m_step;
  int m_every;
  std::string m_line1, m_line2, m_line3;
  bool m_firstLabel = true;
  // The tick unit: the previous label's year and time.
  int m_previousYear = 0;
  std::int32_t m_previousTime = 0;
  bool m_hasPrevious = false;
};

class TimeRuler : public Gpp_HorizontalAxisStrip {
 public:
  TimeRuler(Gpp_Graph* graph, const Gpp_DataSource* source);
  // From a "TimeRuler" element.
  TimeRuler(Gpp_Graph* graph, const Gpp_DataSource* source, const XML_Parser::Tag* element);
  ~TimeRuler() override;

  bool editProperties(EL_RunState* runState) override;
  Gpp_Cursor cursor() override { return 348; }
  Gpp_Cursor dragCursor() override { return 1019; }
  // Moving left shows more bars, right fewer, around where the drag began.
  bool drag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) override;
  void saveXML(XML_Parser::Writer& writer) override;
  void makeTransform() override;
  void layoutGrid(Gpp_DrawingContext& dc) override;
  // Also drops a place kept for a reload: the scope fits the data afresh.
  void resetScale() override;
  // Before the series is replaced by one of other bars (another count,
  // instrument or period): notes where the view stands in the bars it shows
  // now. After the new series came, keepPlace puts the view back there: a
  // view that showed the whole series shows the whole new one, one that
  // showed the newest bar shows the new newest bar at the same zoom and
  // right margin, one the trader had scrolled into the past shows the same
  // time at its right edge. A view never drawn has no place: it fits the new
  // series as at the start. A later note replaces an earlier one.
  void notePlace();
  // Puts the view back where notePlace found it; nothing once done, and
  // nothing before the new series has bars (it stays kept for them).
  void keepPlace();
  // The keys', commands' and wheel's zoom: around the middle of the view.
  void zoomIn(double f) override { zoom(1 / f, 0.5); }
  void zoomOut(double f) override { zoom(f, 0.5); }
  void draw(Gpp_DrawingContext& dc) override;

  // Refused (false) when zooming in while fewer than two labels show.
  bool zoom(double factor, double anchor);
  // The time under the cross-hairs, drawn at x in the label style.
  void crossHairLabel(Gpp_DrawingContext& dc, int x);
  std::string crossHairText(int x);

  const Gpp_BarSeries* series() const;
  const std::vector<Gpp_TimeLabel>& labels() const { return m_labels; }
  const Gpp_TimeGridUnit* gridUnit() const { return m_unit.get(); }
  double zoomScale() const { return m_zoomScale; }
  int showSupLabel() const { return m_showSupLabel; }
  void setShowSupLabel(int show) { m_showSupLabel = show; }
  int tickLength() const { return m_tickLength; }

  // Records a label (called by the grid unit).
  void addLabel(int i, const std::string& main, const std::string& date, const std::string& suffix, bool major);

  // The properties dialog, installed by the GUI: edits ShowSupLabel; true
  // on OK. Without one the ruler has no properties to edit.
  static void setPropertiesEditor(std::function<bool(int& showSupLabel)> editor);

 private:
  // `boxRight` is the right edge of the last date box drawn: a box that
  // would overlap it or leave the strip is left out (the label stays).
  void drawLabel(Gpp_DrawingContext& dc, const Gpp_TimeLabel& label, bool first, int& boxRight);
  std::unique_ptr<Gpp_TimeGridUnit> chooseUnit(Gpp_DrawingContext& dc, Gpp_TimeLabelLayout layout);

  // Where the view stood in the bars before a reload (see notePlace).
  struct Place {
    enum Kind { kWhole, kNewest, kTime } kind = kWhole;
    double length = 0;       // the scope's length in bars
    double margin = 0;       // kNewest: the scope's upper end less the last bar's index
    std::int32_t time = 0;   // kTime: the time at the scope's upper end
  };

  int m_tickLength = 4;
  std::optional<Place> m_place;
  const Gpp_DataSource* m_source;
  double m_zoomScale = 1.0;
  double m_dragZoom = 1.1;
  double m_snapTolerance = -1;
  int m_showSupLabel = 1;
  std::unique_ptr<Gpp_TimeGridUnit> m_unit;
  std::vector<Gpp_TimeLabel> m_labels;
};
