/*
 * Hosts a compiled indicator script on a chart: loads it, runs it over the chart's bars, draws its
 * plots and saves it with the chart. Chart events and commands end in a full or incremental run,
 * for which PrepareRun copies the chart's bars into m_scope and the Perform methods point the run
 * at that copy. Loading swaps the script and carries input values across; while there is no
 * script, the saved inputs and plot count stand in for it. valueRange decides which scale draw and
 * hitTest use, and hitTest leaves the plot and bar that select and tooltipText read.
 */
#include "strategy/user_indicator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "chart/drawing_context.h"
#include "chart/price_graph.h"
#include "chart/price_ruler.h"
#include "chart/time_ruler.h"
#include "foundation/localized_text.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/files/folder_case.h"
#include "platform/text/text.h"
#include "resources/string_ids.h"
#include "script/el_numeric.h"
#include "script/el_script.h"
#include "script/el_script_library.h"
#include "script/el_system_scope.h"
#include "strategy/script_host_ui.h"

using namespace script;
using platform::text::FormatC;
namespace g = platform::gdi;

Gpp_UserIndicator::Gpp_UserIndicator(Gpp_Graph* graph, const std::string& name)
    : Gpp_SystemObject(graph), m_name(name) {
  initialise();
  // A load failure leaves the constructor as an exception, so no indicator comes into being; only
  // the constructor from an element tolerates a script that cannot be read.
  loadScript(true);
  // Must follow initialise(), which clears this flag. isNew() reads it, so the indicator counts as
  // new until editProperties clears it again.
  SetDebugAllowed(true);
}

Gpp_UserIndicator::Gpp_UserIndicator(Gpp_Graph* graph, const XML_Parser::Tag* element) : Gpp_SystemObject(graph) {
  initialise();
  readXml(element);
}

// Differs from the insert constructor in leaving the debug flag cleared: the indicator is not new,
// and editProperties won't offer it to the debugger.
Gpp_UserIndicator::Gpp_UserIndicator(Gpp_Graph* graph, const std::string& name, const std::string&)
    : Gpp_SystemObject(graph), m_name(name) {
  initialise();
  loadScript(true);
}

Gpp_UserIndicator::~Gpp_UserIndicator() {
  // The worker calls virtual methods of this object and the script may still be drawing, so it has
  // to end before anything is cleared or destroyed.
  StopWorker();
  m_drawing.clear();
}

void Gpp_UserIndicator::initialise() {
  // Taken now: the worker that ends a run must not look at a graph that may
  // be going away.
  if (auto* graph = dynamic_cast<Gpp_PriceGraph*>(m_graph)) m_chartHost = graph->host();
  SetDebugAllowed(false);
  // Drawers are numbered from 1 and plot buffers from 0: drawer 1 is bound to Plot(0), drawer 4 to
  // Plot(3).
  for (int k = 1; k <= PlotCount; ++k) drawer(k).bind(this, &Plot(k - 1), k);
  m_drawing.registerWords(this, *this, *this);
}

// ---- loading

void Gpp_UserIndicator::loadScript(bool takeSettings) {
  const std::string fileName = m_name + EL_IndicatorFileExt();
  std::unique_ptr<EL_LibraryReader> reader;
  // A system script wins over a user's file of the same name.
  try {
    // Construction throws when the system library can't supply the entry, which is what leads on
    // to the scripts folder.
    reader = std::make_unique<EL_SystemLibrary>(fileName);
  } catch (const EL_DeserializationError&) {
    const auto path = platform::files::FindInFolder(EL_ScriptsFolder(), fileName);
    // Nothing has been changed yet, so a script found in neither place leaves the current script,
    // inputs and settings untouched.
    if (!path) throw EL_DeserializationError();
    reader = std::make_unique<EL_LibraryReader>(*path);
  }
  // A copy for the reader to fill. It reaches the indicator only through SetSettings at the end,
  // so with takeSettings false the file's settings are dropped.
  EL_IndicatorSettings settings = Settings();
  std::unique_ptr<ELang_Script> program = reader->ReadIndicator(settings, nullptr, true);
  // Has to come before SetProgram: it reads the input values out of the script that SetProgram is
  // about to replace.
  carryInputs(program.get());
  // Noted before the move, after which program is null whatever was read. A null result still
  // replaces the script, so the indicator then counts as not loaded.
  const bool read = program != nullptr;
  SetProgram(std::move(program));
  // A file without a compiled tree gives no settings either: those the
  // indicator has are what it writes back.
  if (!read) throw EL_DeserializationError();
  if (takeSettings) SetSettings(settings);
}

// Three cases matter: old and new script, values pass directly; old one only, they are saved as
// text; new one only, the saved text is applied. With neither, as on a first failed load, nothing
// happens.
void Gpp_UserIndicator::carryInputs(ELang_Script* next) {
  ELang_Script* current = Program();
  if (current && next) {
    next->TakeInputValues(*current);
  } else if (current) {
    // No script follows: the chart still saves what the inputs were given.
    m_keptParameters.clear();
    for (const std::string& name : current->InputNames())
      if (const ELang_Argument* input = current->Input(name)) m_keptParameters.emplace_back(name, input->ValueText());
  } else if (next) {
    // Applied by name, so the order of the saved inputs doesn't matter. The list is then emptied
    // because the script holds the values from here on.
    for (const auto& [name, value] : m_keptParameters) next->SetInputText(name, value);
    m_keptParameters.clear();
  }
}

void Gpp_UserIndicator::readXml(const XML_Parser::Tag* e) {
  // Read first, because loadScript builds the file name from it.
  m_name = e ? e->GetChildText("name", "") : "";
  try {
    loadScript(true);
  } catch (const EL_DeserializationError&) {
    // Kept without a script: it draws its label and never runs.
  }
  if (!e) return;
  if (Program()) {
    // Runs after the load, so values saved with the chart go over those the script came with.
    Program()->ReadParameters(*e);
  } else if (const XML_Parser::Tag* parameters = e->FindChild("Parameters")) {
    // Without its script the indicator still saves what it was given.
    m_keptParametersElement = true;
    for (int i = 0; i < parameters->GetChildCount(); ++i) {
      const XML_Parser::Tag* param = parameters->GetChild(i);
      const char* name = param->GetAttribute("name");
      const char* value = param->GetAttribute("value");
      // An entry lacking either attribute is skipped, and so is not written back later.
      if (name && value) m_keptParameters.emplace_back(name, value);
    }
  }
  const XML_Parser::Tag* properties = e->FindChild("Properties");
  if (!properties) {
    // Minus one is not the same as zero: writeAttributes then leaves "Properties" out altogether,
    // and reloadScript later takes the file's settings whole.
    m_readPlots = -1;
    return;
  }
  // Starts from the settings in place, so plots the element doesn't mention keep them. With two
  // saved plots, plots[0] and plots[1] come from the element and the other two from the file.
  EL_IndicatorSettings settings = Settings();
  settings.ownScale = properties->GetChildBool("autoScale", false);
  settings.alertsEnabled = properties->GetChildBool("enableAlerts", false);
  settings.comment = properties->GetChildText("comment", "");
  if (const XML_Parser::Tag* plots = properties->FindChild("Plots")) {
    // Capped because settings.plots is indexed by it: an element with six plots gives four, and
    // the last two are ignored.
    const int count = std::min(plots->GetChildCount(), static_cast<int>(PlotCount));
    m_readPlots = count;
    for (int i = 0; i < count; ++i) {
      const XML_Parser::Tag* plot = plots->GetChild(i);
      EL_PlotSettings& p = settings.plots[i];
      const char* label = plot->GetAttribute("label");
      p.name = label ? label : "";
      p.style = plot->GetInt("type", 0);
      p.width = plot->GetInt("width", 0);
      // GetColor is asked only when the child element is there; without it the colour is 0.
      p.colour = plot->FindChild("color") ? plot->GetColor("color", 0) : 0;
      p.used = plot->GetChildBool("valid", false);
    }
  } else {
    // "Properties" without "Plots": the scale, alert and comment values count as given, but every
    // plot is left to the file.
    m_readPlots = 0;
  }
  SetSettings(settings);
}

void Gpp_UserIndicator::writeAttributes(XML_Parser::Writer& w) {
  const EL_IndicatorSettings& s = Settings();
  w.WriteTextElement("name", m_name);
  // Not loaded, it writes what the element gave and nothing of its own, so
  // the file's settings still count for the rest once the file is back.
  const int plots = Program() ? PlotCount : m_readPlots;
  // A count of 0 still writes "Properties" with an empty "Plots"; only -1 suppresses it, so an
  // element read without its script keeps its form.
  if (plots >= 0) writeProperties(w, s, plots);
  if (Program()) {
    Program()->WriteParameters(w);
  } else if (m_keptParametersElement || !m_keptParameters.empty()) {
    w.OpenElement("Parameters");
    for (const auto& [name, value] : m_keptParameters) {
      w.BeginElement("param");
      w.WriteAttribute("name", name);
      w.WriteAttribute("value", value);
      w.EndEmptyElement();
    }
    w.CloseElement("Parameters");
  }
}

// The element names must match those readXml looks up. The count isn't checked here: the caller
// has to keep it between 0 and PlotCount.
void Gpp_UserIndicator::writeProperties(XML_Parser::Writer& w, const EL_IndicatorSettings& s, int plots) {
  w.OpenElement("Properties");
  w.WriteBoolElement("autoScale", s.ownScale != 0);
  w.WriteBoolElement("enableAlerts", s.alertsEnabled != 0);
  w.WriteTextElement("comment", s.comment);
  w.OpenElement("Plots");
  for (int i = 0; i < plots; ++i) {
    const EL_PlotSettings& p = s.plots[i];
    w.BeginElement("Plot");
    w.WriteAttribute("label", p.name);
    // The label is an attribute, so it has to be written before the start tag closes and the child
    // elements begin.
    w.EndStartTag();
    w.WriteIntElement("type", p.style);
    w.WriteColorElement("color", p.colour);
    w.WriteIntElement("width", p.width);
    w.WriteBoolElement("valid", p.used != 0);
    w.CloseElement("Plot");
  }
  w.CloseElement("Plots");
  w.CloseElement("Properties");
}

std::string Gpp_UserIndicator::notLoadedText() const {
  if (!notLoaded()) return {};
  // Where the trader's own file is (or would be): the scripts folder.
  const std::string fileName = m_name + EL_IndicatorFileExt();
  // With an error code passed, exists() reports a file system error as false instead of throwing,
  // so building the message can't fail on that.
  std::error_code ec;
  const std::optional<std::filesystem::path> found = platform::files::FindInFolder(EL_ScriptsFolder(), fileName);
  const bool present = found && std::filesystem::exists(*found, ec);
  // The folder is searched at each call, so the text tells how things stand now, not at the failed
  // load. With no match, the path is where the file would be expected.
  const std::string path = (found ? *found : EL_ScriptsFolder() / fileName).string();
  const std::string problem =
      present ? FormatC(LocalizedText("файл %s повреждён", "the file %s is damaged").c_str(), path.c_str())
              : FormatC(LocalizedText("нет файла %s", "the file %s is missing").c_str(), path.c_str());
  return FormatC(LocalizedText("Индикатор %s не рассчитывается: %s. Он остаётся на графике со своими настройками и "
                               "будет рассчитан, когда файл будет на месте: при следующем запуске терминала или по "
                               "команде «Пересчитать все индикаторы» (F5).",
                               "Indicator %s is not computed: %s. It stays on the chart with its settings and is "
                               "computed once the file is back: at the next start of the terminal or with "
                               "\"Recalculate all indicators\" (F5).")
                     .c_str(),
                 m_name.c_str(), problem.c_str());
}

std::string Gpp_UserIndicator::displayName() { return RuResString(IDS_INDICATOR).GetText(); }

// ---- runs

EL_RunState Gpp_UserIndicator::runStateFor(const EL_RunState& chart) {
  // Works on a copy, so the caller's state keeps its own chart and context after the run.
  EL_RunState state = chart;
  // Only a chart scope is swapped for the snapshot; a state with some other scope, or none, keeps
  // what it has.
  if (dynamic_cast<Gpp_ChartScope*>(chart.m_chart)) state.m_chart = &m_scope;
  state.m_context = this;
  return state;
}

// Must come before the Perform methods, which read m_scope. The shift returned is the distance
// between chart bar numbers and the script's own; without a chart scope it is 0 and no snapshot is
// taken.
int Gpp_UserIndicator::PrepareRun(EL_RunState& state) {
  auto* chart = dynamic_cast<Gpp_ChartScope*>(state.m_chart);
  if (!chart) return 0;
  m_scope.SnapshotOf(*chart);
  return m_scope.Shift();
}

void Gpp_UserIndicator::PerformFullRun(EL_RunState& state) {
  EL_RunState own = runStateFor(state);
  FullRun(own);
}

void Gpp_UserIndicator::PerformIncrementalRun(EL_RunState& state) {
  EL_RunState own = runStateFor(state);
  IncrementalRun(own);
}

void Gpp_UserIndicator::Reset(EL_RunState& state) {
  EL_IndicatorContext::Reset(state);
  // Passed on after the base reset, so that nothing reset there can undo the request.
  if (RunStopRequested()) EL_IndicatorContext::RequestStop();
}

void Gpp_UserIndicator::OnFullRunEnded() {
  // During the run only the label was drawn, so the plots need this repaint to appear. Off a price
  // graph there is no host and nothing is repainted.
  if (m_chartHost) m_chartHost->invalidate();
}

void Gpp_UserIndicator::onDataUpdate(EL_RunState* state) {
  // An update that arrives during a full run is dropped, not queued.
  if (!state || IsRecalculating() || !Program()) return;
  RunIncremental(*state);
}

void Gpp_UserIndicator::onDataReload(EL_RunState* state) {
  // Checked before the clearing below, since a script in the middle of a full run may still be
  // adding drawings.
  if (!state || IsRecalculating()) return;
  m_drawing.clear();
  if (Program()) Run(*state);
}

void Gpp_UserIndicator::reloadScript(EL_RunState& state) {
  if (IsRecalculating()) return;
  if (notLoaded()) {
    // As the saved chart's element would have been read with the file
    // there: the file's settings, then those the element gave.
    const EL_IndicatorSettings given = Settings();
    // If this throws, m_readPlots and the settings are as before, so a later reload can try again
    // with the same saved values.
    loadScript(true);
    if (m_readPlots >= 0) {
      EL_IndicatorSettings settings = Settings();
      settings.ownScale = given.ownScale;
      settings.alertsEnabled = given.alertsEnabled;
      settings.comment = given.comment;
      // Example: with m_readPlots at 2, the first two plots come from the element and the last two
      // stay as the file gave them.
      for (int i = 0; i < m_readPlots; ++i) settings.plots[i] = given.plots[i];
      SetSettings(settings);
    }
    // The settings are complete now. Should the script be lost later, writeAttributes will save
    // every plot.
    m_readPlots = PlotCount;
  } else {
    // The trader's settings stay; input values are carried over inside loadScript.
    loadScript(false);
  }
  onDataReload(&state);
}

void Gpp_UserIndicator::Run(EL_RunState& state) {
  if (notLoaded()) return;
  ScriptRunTarget::Run(state);
}

// ---- scale, drawing and hit test

const Gpp_BarSeries* Gpp_UserIndicator::mainSeries() const {
  const auto* graph = dynamic_cast<const Gpp_PriceGraph*>(m_graph);
  return graph && graph->dataSource() ? graph->dataSource()->series() : nullptr;
}

Gpp_Interval Gpp_UserIndicator::plainValueRange(const Gpp_Interval& visible) const {
  // Plot buffers use the script's bar numbers, which are the chart's plus this shift: chart bars
  // 10 to 50 with a shift of 100 are buffer positions 110 to 150.
  const int shift = RunShift();
  const int k1 = static_cast<int>(visible.lower() + shift);
  const int k2 = static_cast<int>(visible.upper() + shift);
  bool foundMin = false, foundMax = false;
  const double low = MinInRange(k1, k2, foundMin);
  const double high = MaxInRange(k1, k2, foundMax);
  // Without a value for both ends the default interval is returned, so a stretch with no plot
  // values adds no made-up range.
  return foundMin && foundMax ? Gpp_Interval(low, high) : Gpp_Interval();
}

Gpp_Interval Gpp_UserIndicator::valueRange(const Gpp_Interval& visible) {
  // Leaves m_ownScaleInUse as the last finished call set it.
  if (IsRecalculating()) return {};
  PriceRuler* pane = m_pane;
  if (Settings().ownScale && pane && pane->primaryRange()) {
    // The pane's scale belongs to an object before this one.
    m_ownScaleInUse = true;
    return {};
  }
  m_ownScaleInUse = false;
  // Claims the pane's scale, so an indicator with its own scale asked later in this pane takes the
  // branch above. The order of asking therefore decides who shares the pane's scale.
  if (pane) pane->setPrimaryRange(true);
  return plainValueRange(visible);
}

std::string Gpp_UserIndicator::labelText() const {
  if (!IsRecalculating()) return m_name;
  char progress[64];
  // One is added and the result capped: progress 41.6 shows as 43% after rounding, and 99.7 shows
  // as 100%, not 101%.
  std::snprintf(progress, sizeof progress, "(%s%2.0f%%)", LocalizedText("Пересчет ", "Recalc ").c_str(),
                std::min(Progress() + 1, 100.0));
  return m_name + progress;
}

void Gpp_UserIndicator::draw(Gpp_DrawingContext& dc) {
  if (!IsRecalculating()) {
    if (m_ownScaleInUse) {
      const g::RECT& cell = dc.clipRect();
      const Gpp_Interval range = plainValueRange(dc.visibleRange());
      // Reversed because y grows downwards: for values 10 to 20 in a cell from 0 to 200, 20 lands
      // at 0 and 10 at 200. Kept in a member because hitTest needs the same mapping later.
      m_ownScale = std::make_unique<Gpp_LinearTransform>(range.reversed(), Gpp_Interval(cell.top, cell.bottom));
      dc.setOwnScale(m_ownScale.get());
    }
    for (int k = 1; k <= PlotCount; ++k) drawer(k).draw(dc);
    if (Settings().alertsEnabled) drawAlertMarks(dc);
    // Cleared before the label is drawn, so the indicator's scale doesn't reach whatever is drawn
    // next.
    dc.clearOwnScale();
  }
  dc.selectLabelFont();
  dc.setTextColor(Settings().plots[0].colour);
  Gpp_DrawObjectLabel(dc, labelText());
}

void Gpp_UserIndicator::drawAlertMarks(Gpp_DrawingContext& dc) {
  // Created once and reused; editProperties drops it so that a changed colour takes effect. The
  // mask keeps the low 24 bits of the colour.
  if (!m_alertPen) m_alertPen = g::CreatePen(g::PS_SOLID, 1, Settings().plots[0].colour & 0xFFFFFFu);
  // This mode combines the pen with the pixels below, so drawing the same line twice would restore
  // them and the mark would vanish.
  dc.selectPen(m_alertPen, g::R2_NOTXORPEN);
  const Gpp_Interval visible = dc.visibleRange();
  const Gpp_BarSeries* series = mainSeries();
  const int first = std::max(0, static_cast<int>(std::floor(visible.lower())));
  // Without a series the last bar is -1, below any possible first bar, so the loop doesn't run.
  const int last = std::min(series ? series->lastIndex() : -1, static_cast<int>(std::ceil(visible.upper())));
  const int shift = RunShift();
  EL_AlertLog& log = Alerts();
  // One position moves through the log alongside the bars, which relies on entries ascending by
  // absolute bar number, one to a bar. The sign of a logged bar plays no part here.
  std::size_t next = 0;
  while (next < log.Count() && std::abs(log.BarAt(next)) < first + shift) ++next;
  const g::RECT& cell = dc.clipRect();
  for (int bar = first; bar <= last && next < log.Count(); ++bar) {
    if (std::abs(log.BarAt(next)) - shift != bar) continue;
    const double x = dc.barToX(bar);
    dc.line(x, cell.top, x, cell.bottom);
    ++next;
  }
}

bool Gpp_UserIndicator::hitTest(const Gpp_HitPoint& point) {
  if (IsRecalculating()) return false;
  const double x = point.bar + RunShift();
  double y = point.value;
  double tolerance = point.valueTolerance;
  if (m_ownScaleInUse && m_ownScale) {
    // The point's value was worked out on the pane's scale, so it is computed again from the pixel
    // through the scale last drawn.
    y = m_ownScale->unmap(point.y);
    tolerance = std::fabs(m_ownScale->unmapLength(1, 5));
  }
  m_hitPlot = 0;
  // The nearest bar in the script's numbering, halves going up: 112.5 gives 113. tooltipText takes
  // the shift off again for the time.
  m_hitBar = static_cast<int>(std::floor(x + 0.5));
  double best = 0;
  for (int k = 1; k <= PlotCount; ++k) {
    const EL_PlotBuffer& buffer = Plot(k - 1);
    // Held while the count and the values are read, so they belong together; hence the Unlocked
    // calls below.
    std::lock_guard lock(buffer.Lock());
    const int count = buffer.GetCountUnlocked();
    double distance = 0;
    // Symbols stand alone on their bars, so only the nearest bar is tested, by height and by
    // sideways distance.
    if (Gpp_IsSymbolPlot(buffer.settings.style)) {
      const int b = static_cast<int>(std::floor(x + 0.5));
      if (b < 0 || b >= count) continue;
      const auto value = buffer.GetAtUnlocked(b);
      if (!value) continue;
      distance = std::fabs(y - *value);
      if (distance > tolerance || std::fabs(x - b) > point.barTolerance) continue;
    } else {
      // Other plots are tested as a segment between neighbouring bars: x at 112.3 uses bars 112
      // and 113. Exactly on a bar both ends coincide. A missing value at either end means no
      // segment to hit.
      const int lo = static_cast<int>(std::floor(x)), hi = static_cast<int>(std::ceil(x));
      if (lo < 0 || hi >= count) continue;
      const auto a = buffer.GetAtUnlocked(lo), b = buffer.GetAtUnlocked(hi);
      if (!a || !b) continue;
      distance = EL_PointToSegmentDistance(lo, *a, hi, *b, x, y);
      if (distance > tolerance) continue;
    }
    // Strictly less, so of two plots equally near the one with the lower number wins.
    if (m_hitPlot == 0 || distance < best) {
      m_hitPlot = k;
      best = distance;
    }
  }
  // Alert marks come second to plots. Both m_hitBar and the logged bars are in the script's
  // numbering, so no shift is applied.
  if (m_hitPlot == 0 && Settings().alertsEnabled && std::fabs(m_hitBar - x) < point.barTolerance) {
    EL_AlertLog& log = Alerts();
    for (std::size_t i = 0; i < log.Count(); ++i)
      if (std::abs(log.BarAt(i)) == m_hitBar) {
        m_hitPlot = -1;
        break;
      }
  }
  return m_hitPlot != 0;
}

std::string Gpp_UserIndicator::tooltipText() {
  std::string text = m_name;
  if (m_hitPlot > 0) {
    if (ELang_Script* program = Program())
      for (const std::string& input : program->InputNames())
        if (ELang_Argument* argument = program->Input(input)) text += "\n" + input + " = " + argument->ValueText();
    // Read again with the locking call, as the buffer may have changed since the hit; without a
    // value the plot lines are left out.
    if (const auto value = Plot(m_hitPlot - 1).GetAt(m_hitBar)) {
      std::string when;
      if (const Gpp_BarSeries* series = mainSeries()) {
        const int bar = m_hitBar - RunShift();
        if (bar >= 0 && bar < series->count()) when = series->dateTime(bar).Format("%H:%M:%S / %d.%m.%Y");
      }
      char line[128];
      std::snprintf(line, sizeof line, "\n------------------------\nPLOT%d =  %f\n", m_hitPlot, *value);
      text += line + when;
    }
  }
  // Not tied to m_hitPlot: a hit on a plot also shows the alert text when its bar has one.
  if (Settings().alertsEnabled) {
    EL_AlertLog& log = Alerts();
    for (std::size_t i = 0; i < log.Count(); ++i)
      if (std::abs(log.BarAt(i)) == m_hitBar) {
        text += "\n------------------------\n" + log.TextAt(i);
        break;
      }
  }
  return text;
}

// ---- selection, panes and properties

void Gpp_UserIndicator::select() {
  // Copied because each later hitTest overwrites m_hitPlot, while the selection has to last until
  // the properties are opened.
  m_selectedPlot = m_hitPlot;
  Gpp_SystemObject::select();
}

void Gpp_UserIndicator::moveUp(double) {
  if (m_graph) m_graph->moveObjectUp(this);
}

void Gpp_UserIndicator::moveDown(double) {
  if (m_graph) m_graph->moveObjectDown(this);
}

bool Gpp_UserIndicator::drag(Gpp_GraphElement* target, const Gpp_DragInfo& info) {
  if (target == this || !m_graph) return false;
  // The pane is tried first; a time ruler counts only when no pane lies under the point.
  if (PriceRuler* pane = m_graph->paneAt(info.y)) {
    m_graph->moveObjectToPane(this, pane);
  } else if (TimeRuler* ruler = m_graph->timeRulerAt(info.x); ruler && ruler->strip().containsY(info.y)) {
    m_graph->moveObjectToNewPane(this);
  } else {
    return false;
  }
  m_graph->selectObject(nullptr);
  return true;
}

bool Gpp_UserIndicator::editProperties(EL_RunState* state) {
  ScriptHostUi& ui = Gpp_ScriptHostUi();
  if (IsRecalculating()) {
    ui.ShowMessage(LocalizedText("Свойства индикатора", "Indicator properties"),
                   LocalizedText("Нельзя редактировать при пересчете", "Can't edit while recalculting"),
                   platform::ui::NoticeKind::Error);
    return false;
  }
  if (notLoaded()) {
    // Settings changed now could not be checked against a script, and the
    // element is written back as it was read.
    ui.ShowMessage(LocalizedText("Свойства индикатора", "Indicator properties"), notLoadedText(),
                   platform::ui::NoticeKind::Error);
    return false;
  }
  IndicatorSheetRequest sheet;
  sheet.caption = RuResString(IDS_INDICATOR).GetText() + " " + m_name;
  sheet.settings = Settings();
  sheet.isNew = isNew();
  // An alert mark selected as -1 opens the sheet the same way as no plot at all.
  sheet.startPlot = m_selectedPlot > 0 ? m_selectedPlot : 0;
  sheet.script = Program();
  // The sheet edits a copy of the settings, so cancelling changes none of them; the script it
  // receives is the live one.
  if (!ui.EditIndicator(sheet)) return false;
  SetSettings(sheet.settings);
  // Pens are cached with their old look, so they are dropped for the next draw to use the new
  // settings.
  for (auto& d : m_drawers) d.clearPens();
  m_alertPen = nullptr;
  // A change of looks alone needs no calculation; a new indicator or changed inputs do.
  if (isNew() || sheet.inputsChanged) {
    if (isNew() && sheet.debug) {
      if (state) {
        EL_RunState copy = *state;
        ui.RunDebugger(copy, *this);
      }
      return false;  // still new: the chart view discards it
    }
    // Comes after the isNew() tests above because it ends that state: the indicator now stays on
    // the chart.
    SetDebugAllowed(false);
    if (state && Program()) Run(*state);
  }
  return true;
}

// ---- the graph's commands

std::vector<Gpp_UserIndicator*> Gpp_IndicatorsOf(Gpp_Graph& graph) {
  // Gpp_RefreshIndicators calls this with the lock already held, so the mutex has to allow locking
  // again from the same thread. The pointers returned own nothing and hold only while the graph
  // keeps the objects.
  std::lock_guard lock(graph.objectLock());
  std::vector<Gpp_UserIndicator*> found;
  for (auto& object : graph.objects())
    if (object->classId() == Gpp_UserIndicator::kClassId)
      if (auto* indicator = dynamic_cast<Gpp_UserIndicator*>(object.get())) found.push_back(indicator);
  return found;
}

Gpp_UserIndicator* Gpp_PlaceIndicator(Gpp_Graph& graph, std::unique_ptr<Gpp_UserIndicator> indicator) {
  // Taken before the move, after which the graph owns the object. Its settings are likewise read
  // before ownership passes.
  Gpp_UserIndicator* placed = indicator.get();
  PriceRuler* pane = indicator->Settings().ownScale ? graph.addPane() : graph.panes().front().get();
  graph.attachObject(pane, std::move(indicator));
  return placed;
}

bool Gpp_ShowIndicatorList(Gpp_Graph& graph, EL_RunState& state) {
  // The names are listed in this order, so the index chosen leads straight back to the indicator.
  const std::vector<Gpp_UserIndicator*> indicators = Gpp_IndicatorsOf(graph);
  IndicatorListRequest request;
  for (Gpp_UserIndicator* indicator : indicators) request.names.push_back(indicator->name());
  // Asked without the graph lock: the list waits for a person.
  if (!Gpp_ScriptHostUi().ChooseIndicator(request)) return false;
  if (request.index < 0 || request.index >= static_cast<int>(indicators.size())) return false;
  Gpp_UserIndicator* chosen = indicators[static_cast<std::size_t>(request.index)];
  // Told without the graph lock, as the list was asked.
  const auto tellNotLoaded = [chosen] {
    Gpp_ScriptHostUi().ShowMessage(chosen->name(),
                                   chosen->notLoaded() ? chosen->notLoadedText()
                                                       : RuResString(IDS_INDICATOR_LOAD_FAILED).GetText(),
                                   platform::ui::NoticeKind::Error);
  };
  switch (request.action) {
    case IndicatorListRequest::Properties:
      // The result is not passed on: an accepted sheet has already started any run it needs.
      chosen->editProperties(&state);
      return false;
    case IndicatorListRequest::Reload: {
      bool loaded = true;
      {
        // The inner block releases the lock before a failure is reported, so the message doesn't
        // hold up the graph.
        std::lock_guard lock(graph.objectLock());
        try {
          chosen->reloadScript(state);
        } catch (const EL_DeserializationError&) {
          // Its file is gone or damaged: it keeps what it had.
          loaded = false;
        }
      }
      if (!loaded) tellNotLoaded();
      return loaded;
    }
    case IndicatorListRequest::Recalculate:
      // Run would return silently here, so the reason is shown instead.
      if (chosen->notLoaded()) {
        tellNotLoaded();
        return false;
      }
      chosen->Run(state);
      return true;
    case IndicatorListRequest::Delete:
      // chosen may no longer exist after this call and must not be used again.
      graph.deleteObject(chosen, false);
      return false;
    default:
      return false;
  }
}

bool Gpp_RefreshIndicators(Gpp_Graph& graph, EL_RunState& state) {
  // Done before the reloads, so the scripts don't pick up functions cached from earlier files.
  EL_TheSystemScope().ClearFunctionCache();
  std::lock_guard lock(graph.objectLock());
  const std::vector<Gpp_UserIndicator*> indicators = Gpp_IndicatorsOf(graph);
  for (Gpp_UserIndicator* indicator : indicators) {
    // Caught for each indicator separately, so one unreadable file doesn't keep the rest from
    // reloading.
    try {
      indicator->reloadScript(state);
    } catch (const EL_DeserializationError&) {
      // Its file went away: it keeps the script it has.
    }
  }
  // Tells whether the chart has indicators, not whether their reloads succeeded.
  return !indicators.empty();
}
