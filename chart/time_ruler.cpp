/*
 * Lays out and draws the labels of a chart's time axis and keeps its visible bar range through
 * zooming, saving and a change of data. layoutGrid picks the finest unit whose sample label fits;
 * that unit walks the bars and hands its labels back through addLabel, and draw thins out
 * colliding ones before painting. The labels hold pixel positions, so layoutGrid must run again
 * after the scope changes and before draw. notePlace belongs before the series is replaced and
 * keepPlace after it.
 */
#include "chart/time_ruler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>

#include "chart/data_source.h"
#include "chart/drawing_context.h"
#include "foundation/localized_text.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"

namespace g = platform::gdi;

namespace {

// One editor serves all rulers. Being a local static, it is built on first use, whichever caller
// comes first.
std::function<bool(int&)>& Editor() {
  static std::function<bool(int&)> editor;
  return editor;
}

// Months are twelve consecutive resource strings from 267, weekdays seven from 260. Clamping keeps
// a bad number from reading a neighbouring string.
std::string MonthName(int month) { return RuResString(267 + std::clamp(month, 1, 12) - 1).GetText(); }
std::string WeekdayName(int weekday) { return RuResString(260 + std::clamp(weekday, 1, 7) - 1).GetText(); }

// The arguments go to a C variadic function, so strings must be passed as c_str(). Results longer
// than 95 characters are cut.
std::string Format(const char* format, auto... args) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

const char* Pad(int v) { return v < 10 ? "0" : ""; }

}  // namespace

const char* Gpp_TimeUnitName(Gpp_TimeUnitKind kind) {
  switch (kind) {
    case Gpp_TimeUnitKind::Ticks: return "tick";
    case Gpp_TimeUnitKind::Seconds: return "seconds";
    case Gpp_TimeUnitKind::Minutes: return "minutes";
    case Gpp_TimeUnitKind::Hours: return "hours";
    case Gpp_TimeUnitKind::DaysWithWeekday: return "weekdays";
    case Gpp_TimeUnitKind::Days: return "days";
    case Gpp_TimeUnitKind::Weeks: return "weeks";
    case Gpp_TimeUnitKind::Months: return "months";
    case Gpp_TimeUnitKind::Quarters: return "quarters";
    case Gpp_TimeUnitKind::Years: return "years";
  }
  return "";
}

// The spacing can grow but not shrink: 60 at a reference width of 600 becomes 90 at 900 and stays
// 60 at 300. Without a positive reference width it is unchanged.
int Gpp_TimeLabelLayout::labelSpacing(int width) {
  currentWidth = width;
  const double scaled = referenceWidth > 0 ? double(minSpacing) * width / referenceWidth : minSpacing;
  minSpacing = static_cast<int>(std::max<double>(minSpacing, scaled));
  return minSpacing;
}

Gpp_TimeGridUnit::Gpp_TimeGridUnit(TimeRuler& ruler, const Gpp_TimeLabelLayout& layout, Gpp_TimeUnitKind kind,
                                   std::int32_t step, int every)
    : m_ruler(ruler), m_layout(layout), m_kind(kind), m_step(step), m_every(every) {}

// A label counts as major when it carries a date and is not the first. The walkers read
// m_firstLabel to decide on the date, so they must call formatLabel before this clears it.
void Gpp_TimeGridUnit::emitLabel(Gpp_DrawingContext& dc, int i) {
  m_ruler.addLabel(i, m_line1, m_line2, m_line3, !m_line2.empty() && !m_firstLabel);
  m_firstLabel = false;
}

// Fills the three parts of a label: m_line1 the main text, m_line2 the date box, m_line3 the
// suffix written right after the main text. withDate has no effect on ticks, which bring their own
// date, or on years, which have none.
void Gpp_TimeGridUnit::formatLabel(std::int32_t time, bool withDate) {
  const Gpp_LocalTime t = Gpp_LocalTimeOf(time);
  m_line1.clear(), m_line2.clear(), m_line3.clear();
  const std::string dmy = Format("%d.%d.%d", t.day, t.month, t.year);
  switch (m_kind) {
    case Gpp_TimeUnitKind::Ticks:
      // All three texts stay empty here, yet the caller still emits the label, so its tick mark is
      // drawn without text.
      if (m_hasPrevious && time == m_previousTime) break;  // nothing new to say
      // The first label and the first of a new year show "*" and the year in place of the clock
      // time.
      if (!m_hasPrevious || t.year != m_previousYear) {
        m_line1 = "*";
        m_line3 = Format("%d", t.year);
      } else {
        m_line1 = Format("%d:%s%d", t.hour, Pad(t.minute), t.minute);
      }
      m_line2 = Format("%d %s", t.day, MonthName(t.month).c_str());
      m_previousYear = t.year;
      m_previousTime = time;
      m_hasPrevious = true;
      return;
    case Gpp_TimeUnitKind::Seconds:
      m_line1 = Format("%d:%s%d:%s%d", t.hour, Pad(t.minute), t.minute, Pad(t.second), t.second);
      if (withDate) m_line2 = dmy;
      return;
    case Gpp_TimeUnitKind::Minutes:
      m_line1 = Format("%d:%s%d", t.hour, Pad(t.minute), t.minute);
      if (withDate) m_line2 = dmy;
      return;
    case Gpp_TimeUnitKind::Hours:
      m_line1 = Format("%d", t.hour);
      if (withDate) m_line2 = dmy;
      // At midnight the main "0" and the suffix "0" meet at the tick and read "00".
      m_line3 = t.hour != 0 ? LocalizedText("ч", "h") : "0";
      return;
    case Gpp_TimeUnitKind::Days:
    case Gpp_TimeUnitKind::DaysWithWeekday:
    case Gpp_TimeUnitKind::Weeks:
      m_line1 = Format("%d", t.day);
      if (withDate) m_line2 = MonthName(t.month) + Format(" %d", t.year);
      if (m_kind == Gpp_TimeUnitKind::DaysWithWeekday) m_line3 = "/" + WeekdayName(t.weekday);
      return;
    case Gpp_TimeUnitKind::Months:
      m_line1 = MonthName(t.month);
      if (withDate) m_line2 = Format("%d", t.year);
      return;
    case Gpp_TimeUnitKind::Quarters: {
      static const char* const quarters[] = {"I", "II", "III", "IV"};
      // August: (8 - 1) / 3 = 2, which is "III".
      m_line1 = quarters[(t.month - 1) / 3];
      if (withDate) m_line2 = Format("%d", t.year);
      return;
    }
    case Gpp_TimeUnitKind::Years: m_line1 = Format("%d", t.year); return;
  }
}

// Labels a bar once it lies more than minSpacing pixels beyond the last labelled one, so uneven
// times cannot crowd the axis. It needs no calendar boundaries, which suits ticks, whose period of
// 0 gives Gpp_NextBoundary no window.
void Gpp_TimeGridUnit::walkBySpacing(Gpp_DrawingContext& dc) {
  const Gpp_BarSeries* series = m_ruler.series();
  double previousX = 0;
  const int from = std::max(m_layout.firstBar, m_layout.firstVisible);
  const int to = std::min(m_layout.lastBar, m_layout.lastVisible);
  for (int i = from; i <= to; ++i) {
    const double x = m_ruler.map(i);
    // previousX starts at 0, so bars up to minSpacing get no label.
    if (x <= previousX + m_layout.minSpacing) continue;
    formatLabel(series->time(i), m_firstLabel);
    emitLabel(dc, i);
    previousX = x;
  }
}

// Jumps from one calendar boundary to the next instead of testing each bar. Indices before the
// first bar or past the last are allowed, as the time map extrapolates them, so labels go on into
// the empty part of the view.
void Gpp_TimeGridUnit::walkCalendar(Gpp_DrawingContext& dc, Gpp_CalendarUnit unit) {
  const Gpp_TimeMap map = m_ruler.series()->timeMap();
  // The search finds changes after p, so it starts one bar early to catch a boundary on the first
  // visible bar.
  int p = m_layout.firstVisible - 1;
  Gpp_LocalTime at;
  // -1 matches no month or year, which gives the first label its date.
  int previousMonth = -1, previousYear = -1;
  // Each successful call moves p forward by at least one, so the walk ends.
  while (Gpp_NextBoundary(map, unit, p, at) && p <= m_layout.lastVisible) {
    bool withDate = false;
    switch (m_kind) {
      case Gpp_TimeUnitKind::Days:
      case Gpp_TimeUnitKind::DaysWithWeekday:
      case Gpp_TimeUnitKind::Weeks: withDate = at.month != previousMonth || at.year != previousYear; break;
      case Gpp_TimeUnitKind::Months:
      case Gpp_TimeUnitKind::Quarters: withDate = at.year != previousYear; break;
      default: break;
    }
    previousMonth = at.month, previousYear = at.year;
    formatLabel(map.timeAt(p), withDate);
    emitLabel(dc, p);
  }
}

void Gpp_TimeGridUnit::drawGrid(Gpp_DrawingContext& dc) {
  const Gpp_BarSeries* series = m_ruler.series();
  if (!series || series->count() == 0) return;
  const int from = std::max(m_layout.firstBar, m_layout.firstVisible);
  const int to = std::min(m_layout.lastBar, m_layout.lastVisible);
  switch (m_kind) {
    case Gpp_TimeUnitKind::Ticks:
    case Gpp_TimeUnitKind::Seconds: walkBySpacing(dc); return;
    case Gpp_TimeUnitKind::Minutes: {
      int previousDay = -1;
      for (int i = from; i <= to; ++i) {
        const std::int32_t time = series->time(i);
        const Gpp_LocalTime t = Gpp_LocalTimeOf(time);
        // Labels sit on round clock times: with m_every 15, a bar at 10:15 is labelled and bars at
        // 10:20 or 10:15:30 are not.
        if (t.second != 0 || t.minute % m_every != 0) continue;
        formatLabel(time, t.day != previousDay);
        previousDay = t.day;
        emitLabel(dc, i);
      }
      return;
    }
    case Gpp_TimeUnitKind::Hours: {
      // Taken from the time map because from - 1 is -1 when the view starts at the first bar.
      const Gpp_LocalTime before = Gpp_LocalTimeOf(series->timeMap().timeAt(from - 1));
      int previousDay = before.day, previousMonth = before.month;
      for (int i = from; i <= to; ++i) {
        const std::int32_t time = series->time(i);
        const Gpp_LocalTime t = Gpp_LocalTimeOf(time);
        const bool dayChanged = t.day != previousDay, monthChanged = t.month != previousMonth;
        previousDay = t.day, previousMonth = t.month;
        // The first bar of a day is labelled even off the grid: with m_every 4, a day opening at
        // 10:00 gets a label there, then at 12 and 16.
        if (!dayChanged && !monthChanged && !(t.minute == 0 && t.hour % m_every == 0)) continue;
        formatLabel(time, m_firstLabel || dayChanged || monthChanged);
        emitLabel(dc, i);
      }
      return;
    }
    case Gpp_TimeUnitKind::Days:
    case Gpp_TimeUnitKind::DaysWithWeekday: walkCalendar(dc, Gpp_CalendarUnit::Day); return;
    case Gpp_TimeUnitKind::Weeks: walkCalendar(dc, Gpp_CalendarUnit::Week); return;
    case Gpp_TimeUnitKind::Months: walkCalendar(dc, Gpp_CalendarUnit::Month); return;
    case Gpp_TimeUnitKind::Quarters: walkCalendar(dc, Gpp_CalendarUnit::Quarter); return;
    case Gpp_TimeUnitKind::Years: walkCalendar(dc, Gpp_CalendarUnit::Year); return;
  }
}

TimeRuler::TimeRuler(Gpp_Graph* graph, const Gpp_DataSource* source) : Gpp_HorizontalAxisStrip(graph), m_source(source) {}

TimeRuler::TimeRuler(Gpp_Graph* graph, const Gpp_DataSource* source, const XML_Parser::Tag* e)
    : TimeRuler(graph, source) {
  if (!e) return;
  const Gpp_Interval scope(e->GetDouble("scope.from", 0), e->GetDouble("scope.to", 0), true);
  // A missing or zero-length scope would put every bar at one x for good:
  // it is read as no scope, so the ruler fits the data.
  if (usable(scope)) m_scope = scope;
  m_zoomScale = e->GetDouble("scale", 0);
  const int x1 = e->GetInt("x1", 0), x2 = e->GetInt("x2", 0);
  // saveXML stores the two ends of the strip, so the width is their difference.
  m_strip.left = x1;
  m_strip.width = x2 - x1;
  m_showSupLabel = e->GetInt("ShowSupLabel", 1);
}

TimeRuler::~TimeRuler() = default;

// Replaces the editor for all rulers; an empty function makes editProperties return false.
void TimeRuler::setPropertiesEditor(std::function<bool(int&)> editor) { Editor() = std::move(editor); }

bool TimeRuler::editProperties(EL_RunState*) {
  if (!Editor()) return false;
  // The editor works on a copy, so a cancelled edit leaves the ruler as it was.
  int show = m_showSupLabel;
  if (!Editor()(show)) return false;
  m_showSupLabel = show;
  return true;
}

const Gpp_BarSeries* TimeRuler::series() const { return m_source ? m_source->series() : nullptr; }

bool TimeRuler::drag(Gpp_GraphElement*, const Gpp_DragInfo& info) {
  if (info.x == info.lastX) return false;
  // A move to the left and one to the right use reciprocal factors, so equally many of both cancel
  // out.
  const double factor = info.x < info.lastX ? m_dragZoom : 1 / m_dragZoom;
  // The anchor is where the drag began, as a fraction of the strip, and so stays put during the
  // drag: a start at 150 on a strip from 50 and 400 wide gives 0.25. A strip without width uses
  // the middle.
  const double anchor = m_strip.width != 0 ? double(info.startX - m_strip.left) / m_strip.width : 0.5;
  zoom(factor, anchor);
  return true;
}

bool TimeRuler::zoom(double factor, double anchor) {
  // Factors below 1 are refused while fewer than two labels are laid out; larger ones still pass,
  // so the user can get back out.
  if (factor < 1 && m_labels.size() < 2) return false;
  m_scope.stretch(factor, anchor);
  m_zoomScale *= factor;
  // Both values depend on the scope: -1 makes crossHairText compute the tolerance anew, and the
  // dropped transform no longer maps by the old range.
  m_snapTolerance = -1;
  m_transform.reset();
  return true;
}

// The element names must stay those the constructor reads. The scope goes out as it stands, and an
// unusable one is ignored on reading.
void TimeRuler::saveXML(XML_Parser::Writer& w) {
  w.OpenElement("TimeRuler");
  w.WriteDoubleElement("scale", m_zoomScale);
  w.WriteDoubleElement("scope.from", m_scope.lower());
  w.WriteDoubleElement("scope.to", m_scope.upper());
  w.WriteIntElement("x1", m_strip.left);
  w.WriteIntElement("x2", m_strip.right());
  w.WriteIntElement("ShowSupLabel", m_showSupLabel);
  w.CloseElement("TimeRuler");
}

// Limits how far the view may leave the data before the base class builds the transform from the
// scope. Both corrections shift the scope and keep its length, so the zoom is unchanged. With data
// 0..99 and a length of 60, the lower end stops at -20 and the upper at 129.
void TimeRuler::makeTransform() {
  if (usable(m_scope) && m_dataRange.isValid()) {
    // At most a third of the view before the first bar and half of it after
    // the last; the second rule wins.
    const double length = m_scope.length();
    if (m_scope.lower() < m_dataRange.lower() - length / 3) {
      const double lower = m_dataRange.lower() - length / 3;
      m_scope.set(lower, lower + length);
    }
    if (m_scope.upper() > m_dataRange.upper() + length / 2) {
      const double upper = m_dataRange.upper() + length / 2;
      m_scope.set(upper - length, upper);
    }
  }
  Gpp_HorizontalAxisStrip::makeTransform();
}

void TimeRuler::resetScale() {
  Gpp_HorizontalAxisStrip::resetScale();
  m_zoomScale = 1.0;
  // A noted place would otherwise undo the reset at the next keepPlace.
  m_place.reset();
}

// Remembers what the view shows in terms that survive a change of data, since a bar index means
// another time in another series. The old place is cleared first, so an early return leaves none
// behind.
void TimeRuler::notePlace() {
  m_place.reset();
  const Gpp_BarSeries* s = series();
  // A scope never fixed by a drawing spans whatever data comes.
  if (!s || !usable(m_scope)) return;
  int count = 0;
  try {
    count = s->count();
  } catch (const std::exception&) {
    return;  // a series that cannot be read has no place to keep: the new one is fitted
  }
  if (count == 0) return;
  const double last = count - 1;
  Place place;
  place.length = m_scope.length();
  // With 100 bars, a scope of 50..110 is kNewest with margin 11, and -5..110 is kWhole. A scope of
  // 20..80 does not reach the last bar and is kept by the time of index 80.
  if (m_scope.upper() >= last) {
    place.kind = m_scope.lower() <= 0 ? Place::kWhole : Place::kNewest;
    place.margin = m_scope.upper() - last;
  } else {
    place.kind = Place::kTime;
    place.time = s->timeOfIndex(m_scope.upper());
  }
  m_place = place;
}

// Applies the place noted by notePlace to the new series.
void TimeRuler::keepPlace() {
  const Gpp_BarSeries* s = series();
  // An empty series leaves the place noted, so a later call can still apply it once bars are
  // there.
  if (!m_place || !s || s->count() == 0) return;
  const Place place = *m_place;
  m_place.reset();
  switch (place.kind) {
    case Place::kWhole:
      // The base version fits the data without setting m_zoomScale back to 1.
      Gpp_HorizontalAxisStrip::resetScale();
      return;
    case Place::kNewest: {
      // Keeps the gap after the newest bar: margin 11 and length 60 with a last index of 199 give
      // 150..210.
      const double upper = s->lastIndex() + place.margin;
      setScope(Gpp_Interval(upper - place.length, upper));
      return;
    }
    case Place::kTime: {
      // The right edge returns to the noted time. The length is kept in bars, so with another
      // period the left edge falls on a different time.
      const double upper = s->indexOfTime(place.time);
      setScope(Gpp_Interval(upper - place.length, upper));
      return;
    }
  }
}

void TimeRuler::addLabel(int i, const std::string& main, const std::string& date, const std::string& suffix, bool major) {
  m_labels.push_back({g::RoundPixel(map(i)), major, main, date, suffix});
}

// Tries the units from fine to coarse and returns the first that fits, set up with its spacing and
// step; null when none does.
std::unique_ptr<Gpp_TimeGridUnit> TimeRuler::chooseUnit(Gpp_DrawingContext& dc, Gpp_TimeLabelLayout layout) {
  struct Candidate {
    const char* sample;
    Gpp_TimeUnitKind kind;
    std::int32_t step;
  };
  // The order matters. DaysWithWeekday and Days share a limit, but the wider sample of the first
  // fails sooner, so the weekday is dropped before the unit turns to weeks. The underscores add
  // room around the text.
  static const Candidate candidates[] = {
      {"_XX XXXX_", Gpp_TimeUnitKind::Ticks, 1},        {"_00:00:00_", Gpp_TimeUnitKind::Seconds, 1},
      {"_00:00_", Gpp_TimeUnitKind::Minutes, 60},       {"_00XX_", Gpp_TimeUnitKind::Hours, 3600},
      {"_00/XX_", Gpp_TimeUnitKind::DaysWithWeekday, 86400}, {"_00_", Gpp_TimeUnitKind::Days, 86400},
      {"_00_", Gpp_TimeUnitKind::Weeks, 432000},        {"_XXXX_", Gpp_TimeUnitKind::Months, 2678400},
      {"_XXX_", Gpp_TimeUnitKind::Quarters, 7948800},   {"_0000_", Gpp_TimeUnitKind::Years, 31622400},
  };
  // Also guards the division below.
  if (layout.pixelsPerBar <= 0) return nullptr;
  const double period = layout.period;
  for (const Candidate& c : candidates) {
    const int w = dc.textExtent(c.sample).cx;
    // The seconds of chart time that one label's width covers, at least one bar. Bars of 60
    // seconds at 4 pixels each and a label 40 wide give 600, which leads to minutes in steps of
    // 10.
    const double span = std::max(period, period * w / layout.pixelsPerBar);
    bool fits = false;
    switch (c.kind) {
      case Gpp_TimeUnitKind::Ticks: fits = period == 0; break;
      // The period alone decides, because walkBySpacing keeps these labels apart itself.
      case Gpp_TimeUnitKind::Seconds: fits = period <= 59; break;
      case Gpp_TimeUnitKind::Minutes: fits = span <= 1800; break;
      case Gpp_TimeUnitKind::Hours: fits = span <= 43200; break;
      case Gpp_TimeUnitKind::DaysWithWeekday:
      case Gpp_TimeUnitKind::Days: fits = span <= 86400; break;
      case Gpp_TimeUnitKind::Weeks: fits = span <= 432000; break;
      case Gpp_TimeUnitKind::Months: fits = span <= 2678400; break;
      case Gpp_TimeUnitKind::Quarters: fits = span <= 7776000; break;
      case Gpp_TimeUnitKind::Years: fits = span <= 31622400; break;
    }
    if (!fits) continue;
    layout.span = span;
    layout.minSpacing = w;
    layout.referenceWidth = m_strip.width;
    int every = 1;
    if (c.kind == Gpp_TimeUnitKind::Minutes) {
      // The span is rounded up to a step that divides the hour: 400 seconds give 10 minutes. Above
      // 900 it is 30, enough for the limit of 1800.
      every = span <= 60 ? 1 : span <= 120 ? 2 : span <= 300 ? 5 : span <= 600 ? 10 : span <= 900 ? 15 : 30;
    } else if (c.kind == Gpp_TimeUnitKind::Hours) {
      // Likewise with steps that divide the day: 18000 seconds give 6 hours.
      every = span <= 3600 ? 1 : span <= 7200 ? 2 : span <= 10800 ? 3 : span <= 14400 ? 4 : span <= 21600 ? 6 : 12;
    }
    return std::make_unique<Gpp_TimeGridUnit>(*this, layout, c.kind, c.step, every);
  }
  return nullptr;
}

void TimeRuler::layoutGrid(Gpp_DrawingContext& dc) {
  // chooseUnit measures its samples in the selected font, so the label font comes first.
  dc.selectLabelFont();
  m_labels.clear();
  m_unit.reset();
  const Gpp_BarSeries* s = series();
  if (!s) return;
  // makeTransform can shift m_scope, so the transform is taken before the scope is read.
  const Gpp_LinearTransform& t = transform();
  if (!usable(m_scope)) return;
  Gpp_TimeLabelLayout layout;
  // firstBar and lastBar stay inside the data for walks that read the series; firstVisible and
  // lastVisible do not, for walks over the time map. A scope of -4.5..120.3 on 100 bars gives
  // 0..99 and -4..120.
  layout.firstBar = std::max(0, static_cast<int>(std::ceil(m_scope.lower())));
  layout.lastBar = std::min(s->count() - 1, static_cast<int>(std::ceil(m_scope.upper())));
  layout.period = s->periodSeconds();
  layout.pixelsPerBar = t.mapLength(0, 1);
  layout.firstVisible = static_cast<int>(std::ceil(m_scope.lower()));
  layout.lastVisible = static_cast<int>(std::floor(m_scope.upper()));
  m_unit = chooseUnit(dc, layout);
  if (m_unit) m_unit->drawGrid(dc);
}

// Draws the main text with its suffix, then the date box if there is one and it has room. boxRight
// carries the right end of the last box drawn from call to call.
void TimeRuler::drawLabel(Gpp_DrawingContext& dc, const Gpp_TimeLabel& label, bool first, int& boxRight) {
  const Gpp_ColorScheme& scheme = dc.scheme();
  dc.setBackgroundBkColor();
  dc.setRulerTextColor();
  const int x = label.x;
  const g::SIZE mainSize = dc.textExtent(label.main);
  const int y = m_strip.top + mainSize.cy - 1;
  int mainWidth = mainSize.cx;
  if (label.suffix.empty()) {
    dc.textOutAligned(x, y, label.main, g::TA_CENTER | g::TA_TOP);
  } else {
    // Main text and suffix meet at x, one ending and the other starting there, so the tick stands
    // between them.
    dc.textOutAligned(x, y, label.main, g::TA_RIGHT | g::TA_TOP);
    dc.setTextMode(lighten(scheme[Gpp_ColorScheme::RulerText], 0.55), g::TRANSPARENT, g::TA_LEFT | g::TA_TOP);
    dc.textOut(x, y, label.suffix);
    dc.setBkMode(g::OPAQUE);
    // The main text now lies wholly left of x. Doubling makes the half width used below its full
    // width: a text of 20 puts the box at x - 26.
    mainWidth *= 2;
  }
  const std::string date = m_showSupLabel ? label.date : std::string();
  if (date.empty()) return;
  const g::SIZE size = dc.textExtent(date);
  // The first date is pinned to the left end of the strip, wherever its tick is.
  const int left = first ? m_strip.left + 1 : x - mainWidth / 2 - 6;
  const int top = m_strip.top - size.cy / 2 - 1;
  Gpp_TextOutRecord box;
  box.x = left, box.y = top, box.dx = 6, box.dy = 2;
  box.options = g::ETO_OPAQUE;
  // The box straddles the upper edge of the strip and is 11 wider than its text: 6 on the left, as
  // in dx, and 5 on the right.
  box.rect = {left, top, left + size.cx + 11, m_strip.top + size.cy / 2 + 3};
  // A box holds its whole text or is not drawn: one cut by the strip's
  // ends or written over its neighbour could not be read.
  if (box.rect.left < m_strip.left || box.rect.right > m_strip.right() || box.rect.left <= boxRight) return;
  // Updated for drawn boxes alone, so one that was rejected does not block the next.
  boxRight = box.rect.right;
  box.text = date;
  const g::COLORREF boxColor = scheme[Gpp_ColorScheme::RulerTextBackGround];
  box.color = first ? lighten(boxColor, 0.05) : boxColor;
  // The date starts at the box's left margin: the main text's centring
  // must not carry over (it put half the date outside its box).
  dc.setTextMode(scheme[Gpp_ColorScheme::Background], g::OPAQUE, g::TA_LEFT | g::TA_TOP);
  dc.textOutRect(box);
  // Marks the start of a new date with a line from the top of the box to the bottom of the main
  // text. The first box is pinned and marks no such place.
  if (!first) dc.penLine(g::CreatePen(g::PS_SOLID, 1, lighten(scheme[Gpp_ColorScheme::Grid], 0.1)), left, top, left, y + mainSize.cy);
}

// Draws the ticks, settles from right to left which labels keep their text, then paints those from
// left to right, the order the box test in drawLabel relies on.
void TimeRuler::draw(Gpp_DrawingContext& dc) {
  dc.selectFramePen();
  dc.selectLabelFont();
  for (const Gpp_TimeLabel& label : m_labels) dc.line(label.x, m_strip.top, label.x, m_strip.top + m_tickLength);
  // A label whose text would run into the next one's is left out (its tick
  // stays): a day with a bar or two (a weekend's opening hours) would else
  // write its number over the next day's. The later label wins, it has the
  // bars; the first, with its date box, is always drawn.
  const std::size_t n = m_labels.size();
  std::vector<bool> shown(n, true);
  auto span = [&](const Gpp_TimeLabel& label) {
    const int width = dc.textExtent(label.main).cx;
    // The right half is rounded up so that odd widths are covered: 15 gives x - 7 to x + 8.
    if (label.suffix.empty()) return std::pair{label.x - width / 2, label.x + (width + 1) / 2};
    return std::pair{label.x - width, label.x + dc.textExtent(label.suffix).cx};
  };
  // The date box of a label left out goes to the label that won over it:
  // a month whose first day is such a Sunday keeps its box on the Monday.
  std::vector<std::string> dates(n);
  for (std::size_t i = 0; i < n; ++i) dates[i] = m_labels[i].date;
  const int gap = dc.textExtent(" ").cx;
  int nextLeft = INT_MAX;
  std::size_t next = n;  // the nearest label on the right that is shown
  // Stops before index 0, which is treated separately below, and does nothing for an empty list.
  for (std::size_t i = n; i-- > 1;) {
    const auto [left, right] = span(m_labels[i]);
    // With a gap of 3 and texts 12 wide at 100 and 108, the left one ends at 106; 106 + 3 is
    // beyond 102, so it is left out.
    if (right + gap > nextLeft) {
      shown[i] = false;
      // A date the winner already has is kept.
      if (next < n && dates[next].empty()) dates[next] = dates[i];
      continue;
    }
    nextLeft = left;
    next = i;
  }
  if (n > 0) {
    // Those the first label's text reaches give way to it.
    const int firstRight = span(m_labels[0]).second;
    for (std::size_t i = 1; i < n; ++i) {
      if (!shown[i]) continue;
      // Labels run from left to right, so the first one clear of the text ends the search.
      if (span(m_labels[i]).first >= firstRight + gap) break;
      shown[i] = false;
    }
  }
  bool first = true;
  int boxRight = INT_MIN;
  for (std::size_t i = 0; i < n; ++i) {
    if (shown[i]) {
      Gpp_TimeLabel label = m_labels[i];
      label.date = dates[i];
      drawLabel(dc, label, first, boxRight);
    }
    // Set for the label at index 0 alone, which is shown in every case.
    first = false;
  }
}

// The text for the pointer's position, read from the time between bars unless the pointer is close
// enough to a bar to snap to it.
std::string TimeRuler::crossHairText(int x) {
  const Gpp_BarSeries* s = series();
  if (!s) return {};
  double bar = unmap(x);
  // Half the number of bars that one pixel covers. At 4 pixels per bar it is 0.125, so 41.9 snaps
  // to 42 and shows that bar's own time. The value is kept until zoom marks it stale.
  if (m_snapTolerance < 0) m_snapTolerance = std::fabs(unmapLength(0, 1)) / 2;
  if (std::fabs(bar - std::round(bar)) < m_snapTolerance) bar = std::round(bar);
  const std::int32_t time = s->timeOfIndex(bar);
  const Gpp_LocalTime t = Gpp_LocalTimeOf(time);
  // Daily bars show the date alone, the periods 60 and 240 leave out the seconds, and the rest
  // show the full clock time.
  switch (s->period()) {
    case 1440: return Format("%02d.%02d.%04d", t.day, t.month, t.year);
    case 60:
    case 240: return Format("%02d:%02d", t.hour, t.minute);
    default: return Format("%02d:%02d:%02d", t.hour, t.minute, t.second);
  }
}

void TimeRuler::crossHairLabel(Gpp_DrawingContext& dc, int x) {
  const std::string text = crossHairText(x);
  dc.selectLabelFont();
  dc.setTextColor(dc.scheme()[Gpp_ColorScheme::Background]);
  dc.setBkColor(dc.scheme()[Gpp_ColorScheme::Chart]);
  // The same height as the main text in drawLabel, so the pointer's label lines up with the
  // ruler's own.
  const int y = m_strip.top + dc.textExtent(text).cy - 1;
  dc.textOutAligned(x, y, text, g::TA_CENTER | g::TA_TOP);
}
