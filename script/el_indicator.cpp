/*
 * Keeps what an indicator script draws and reports: plot values, colours and widths for each bar,
 * and a log of alerts. The constructor of EL_IndicatorContext registers the words through which a
 * script reaches this data. On each bar ExecuteProgram runs the script, and its words write to the
 * buffers at m_currentBar less an offset, while range and extreme queries read the buffers back
 * for display. Reset empties the buffers and the log and then starts the program, so plots survive
 * incremental runs, which do not call it.
 */
#include "script/el_indicator.h"

#include <algorithm>

#include "script/el_numeric.h"

namespace script {

namespace {

// COLORREF keeps red in the lowest byte, so (255, 128, 0) becomes 0x0080FF. The parts are not
// masked and must lie in 0 to 255.
COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }

}  // namespace

std::optional<COLORREF> EL_PlotColour(int number) {
  static const COLORREF table[] = {
      Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(0, 0, 255),     Rgb(0, 255, 255),   Rgb(0, 255, 0),
      Rgb(255, 0, 255),   Rgb(255, 0, 0),     Rgb(255, 255, 0),   Rgb(255, 255, 255), Rgb(0, 0, 128),
      Rgb(0, 128, 128),   Rgb(0, 128, 0),     Rgb(128, 0, 128),   Rgb(128, 0, 0),     Rgb(128, 128, 0),
      Rgb(128, 128, 128), Rgb(192, 192, 192), Rgb(255, 128, 0)};
  // The bound follows the table's 18 entries and must change with it. Numbers 0 and 1 both give
  // black, 6 gives red, and 18 gives no colour, which callers take as leaving the plot as it is.
  if (number < 0 || number > 17) return std::nullopt;
  return table[number];
}

// ---- plot buffer

std::optional<double> EL_PlotBuffer::GetAt(int bar) const {
  std::lock_guard lock(m_lock);
  return GetAtUnlocked(bar);
}

// The caller must hold m_lock. A bar that was passed over holds 0.0 in m_values, and only
// m_present tells it from a plotted 0.
std::optional<double> EL_PlotBuffer::GetAtUnlocked(int bar) const {
  if (bar < 0 || bar >= static_cast<int>(m_values.size()) || !m_present[static_cast<std::size_t>(bar)])
    return std::nullopt;
  return m_values[static_cast<std::size_t>(bar)];
}

int EL_PlotBuffer::GetCount() const {
  std::lock_guard lock(m_lock);
  return static_cast<int>(m_values.size());
}

void EL_PlotBuffer::SetAt(int bar, double value) {
  if (bar < 0) return;
  std::lock_guard lock(m_lock);
  if (m_empty) {
    m_min = m_max = value;
    m_empty = false;
  } else {
    // The extremes only widen until the next Reset. A bar set to 10 and then to 3 leaves the
    // maximum at 10, so they cover overwritten values too.
    m_min = std::min(m_min, value);
    m_max = std::max(m_max, value);
  }
  const auto i = static_cast<std::size_t>(bar);
  // Both arrays grow together, since GetAtUnlocked checks the size of one and indexes the other. A
  // first write at bar 3 makes four entries, with bars 0 to 2 marked absent.
  if (i >= m_values.size()) {
    m_values.resize(i + 1, 0.0);
    m_present.resize(i + 1, 0);
  }
  m_values[i] = value;
  m_present[i] = 1;
}

// The settings are left alone, so a name given by the script or the host outlives the values.
void EL_PlotBuffer::Reset() {
  std::lock_guard lock(m_lock);
  m_values.clear();
  m_present.clear();
  m_attributes.clear();
  m_empty = true;
  m_min = m_max = 0;
}

void EL_PlotBuffer::SetColour(int bar, COLORREF colour) {
  if (bar < 0) return;
  const auto i = static_cast<std::size_t>(bar);
  if (i >= m_attributes.size()) m_attributes.resize(i + 1);
  m_attributes[i].colour = colour;
  // Bit 1 marks a colour as set and bit 2 a width. The colour value alone could not show this, as
  // black is 0.
  m_attributes[i].flags |= 1;
}

void EL_PlotBuffer::SetWidth(int bar, int width) {
  if (bar < 0 || width <= 0) return;
  const auto i = static_cast<std::size_t>(bar);
  if (i >= m_attributes.size()) m_attributes.resize(i + 1);
  m_attributes[i].width = width;
  m_attributes[i].flags |= 2;
}

EL_PlotBuffer::Attributes EL_PlotBuffer::AttributesAt(int bar) const {
  if (bar < 0 || bar >= static_cast<int>(m_attributes.size())) return {};
  return m_attributes[static_cast<std::size_t>(bar)];
}

// value goes in as well as out: the caller gives a starting bound, and only a better plotted value
// replaces it. Starting a minimum at 10 over values 12 and 15 returns true and leaves 10. The
// range is cut to the stored bars, and gaps are passed over.
template <class Better>
bool EL_PlotBuffer::Extreme(int first, int last, double& value, Better better) const {
  std::lock_guard lock(m_lock);
  bool found = false;
  const int end = std::min(last, static_cast<int>(m_values.size()) - 1);
  for (int bar = std::max(first, 0); bar <= end; ++bar) {
    const auto i = static_cast<std::size_t>(bar);
    if (!m_present[i]) continue;
    found = true;
    if (better(m_values[i], value)) value = m_values[i];
  }
  return found;
}

bool EL_PlotBuffer::MinInRange(int first, int last, double& minimum) const {
  return Extreme(first, last, minimum, [](double a, double b) { return a < b; });
}

bool EL_PlotBuffer::MaxInRange(int first, int last, double& maximum) const {
  return Extreme(first, last, maximum, [](double a, double b) { return a > b; });
}

bool EL_PlotBuffer::IsEmpty() const {
  std::lock_guard lock(m_lock);
  return m_empty;
}

double EL_PlotBuffer::Minimum() const {
  std::lock_guard lock(m_lock);
  return m_min;
}

double EL_PlotBuffer::Maximum() const {
  std::lock_guard lock(m_lock);
  return m_max;
}

// ---- alert log

bool EL_AlertLog::Add(int bar, const std::string& text) {
  // One alert per bar is kept, the first. The last bar is evaluated again by incremental runs, and
  // this test keeps those from logging it twice.
  if (!m_bars.empty() && m_bars.back() == bar) return false;
  m_bars.push_back(bar);
  // Each distinct text is stored once under a number. After a Clear, the texts A, B, A on bars 3,
  // 5 and 9 give the numbers 1, 2, 1 and two stored texts.
  auto it = m_numbers.find(text);
  if (it == m_numbers.end()) {
    it = m_numbers.emplace(text, m_next).first;
    m_texts.emplace(m_next, text);
    ++m_next;
  }
  m_textNumbers.push_back(it->second);
  return true;
}

void EL_AlertLog::Clear() {
  m_bars.clear();
  m_textNumbers.clear();
  m_numbers.clear();
  m_texts.clear();
  m_next = 1;
}

// An index past the end throws std::out_of_range. The reference points into m_texts, so it must
// not be kept across a Clear.
const std::string& EL_AlertLog::TextAt(std::size_t i) const { return m_texts.at(m_textNumbers.at(i)); }

// ---- indicator words

namespace {

// With no arguments the word reads its plot; with arguments it writes value, name, colour and
// width, taken from the first, second, third and fifth.
class PlotWord : public EL_BuiltinFunction {
 public:
  PlotWord(EL_IndicatorContext& context, int buffer) : m_context(context), m_buffer(buffer) {}

  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) override {
    EL_PlotBuffer& plot = m_context.Plot(m_buffer);
    if (m_args.empty()) {
      const auto value = plot.GetAt(m_context.m_currentBar - barsAgo);
      // A bar with no plotted value ends the program for the current bar, which RunBarWith counts
      // as ignored.
      if (!value) throw EL_Exception_OutOfIndicator();
      return *value;
    }
    // An index on the word replaces barsAgo and moves the target: at bar 10 an index of 2 writes
    // bar 8.
    if (indices && indices->Count() > 0) barsAgo = indices->At(0);
    const double value = ArgNumber(state, 0);
    const int bar = m_context.m_currentBar - barsAgo;
    if (bar < 0) throw EL_Exception_OutOfIndicator();
    plot.SetAt(bar, value);
    if (ArgCount() >= 2) plot.settings.name = ArgString(state, 1);
    if (ArgCount() >= 3) {
      if (const auto colour = EL_PlotColour(EL_ToInt(ArgNumber(state, 2)))) plot.SetColour(bar, *colour);
    }
    if (ArgCount() >= 5) plot.SetWidth(bar, EL_ToInt(ArgNumber(state, 4)));
    return 0;
  }

 private:
  EL_IndicatorContext& m_context;
  int m_buffer;
};

// SETPLOTCOLOR and SETPLOTWIDTH: (plot number, value) at the current bar.
class SetPlotAttributeWord : public EL_BuiltinFunction {
 public:
  SetPlotAttributeWord(EL_IndicatorContext& context, bool colour) : m_context(context), m_colour(colour) {}

  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList*) override {
    const int bar = m_context.m_currentBar - barsAgo;
    if (bar < 0 || ArgCount() != 2) return 0;
    const int n = EL_ToInt(ArgNumber(state, 0));
    // Scripts count plots from 1, and 0 is taken as the first plot too: 0 and 1 give index 0, 4
    // gives index 3.
    const int index = n != 0 ? n - 1 : 0;
    if (index < 0 || index >= EL_IndicatorContext::PlotCount) return 0;
    const int value = EL_ToInt(ArgNumber(state, 1));
    if (m_colour) {
      const auto colour = EL_PlotColour(value);
      if (!colour) return 0;
      m_context.Plot(index).SetColour(bar, *colour);
    } else {
      m_context.Plot(index).SetWidth(bar, value);
    }
    return 1;
  }

 private:
  EL_IndicatorContext& m_context;
  bool m_colour;
};

class AlertWord : public EL_BuiltinFunction {
 public:
  explicit AlertWord(EL_IndicatorContext& context) : m_context(context) {}
  double GetNumber(EL_RunState& state, int, EL_IndexList*) override {
    // With alerts off the text argument is not evaluated at all.
    if (!m_context.Settings().alertsEnabled) return 0;
    return m_context.Alerts().Add(m_context.m_currentBar, ArgString(state, 0)) ? 1 : 0;
  }

 private:
  EL_IndicatorContext& m_context;
};

// Numeric by type but only meaningful as a condition: read as a number it
// gives 0.
class CheckAlertWord : public EL_BuiltinFunction {
 public:
  explicit CheckAlertWord(EL_IndicatorContext& context) : m_context(context) {}
  double GetNumber(EL_RunState&, int, EL_IndexList*) override { return 0; }
  bool GetBool(EL_RunState& state, int, EL_IndexList*) override {
    return m_context.Settings().alertsEnabled && state.IsLastBar();
  }

 private:
  EL_IndicatorContext& m_context;
};

}  // namespace

// The words keep a reference to this context and the factories capture its address, so it must
// stay in place and outlive them. PLOT and PLOT1 share buffer 0, and the name list must hold at
// least PlotCount entries.
EL_IndicatorContext::EL_IndicatorContext(std::unique_ptr<ELang_Script> program) : m_program(std::move(program)) {
  RegisterWord("ALERT", [this] { return std::make_unique<AlertWord>(*this); });
  RegisterWord("CHECKALERT", [this] { return std::make_unique<CheckAlertWord>(*this); });
  RegisterWord("SETPLOTCOLOR", [this] { return std::make_unique<SetPlotAttributeWord>(*this, true); });
  RegisterWord("SETPLOTWIDTH", [this] { return std::make_unique<SetPlotAttributeWord>(*this, false); });
  RegisterWord("PLOT", [this] { return std::make_unique<PlotWord>(*this, 0); });
  const char* const names[] = {"PLOT1", "PLOT2", "PLOT3", "PLOT4"};
  for (int i = 0; i < PlotCount; ++i) RegisterWord(names[i], [this, i] { return std::make_unique<PlotWord>(*this, i); });
}

void EL_IndicatorContext::SetProgram(std::unique_ptr<ELang_Script> program) {
  m_program = std::move(program);
  // Repointed at once, because the assignment above has destroyed the program m_script may have
  // pointed to.
  m_script = m_program.get();
}

void EL_IndicatorContext::SetSettings(const EL_IndicatorSettings& settings) {
  m_settings = settings;
  for (int i = 0; i < PlotCount; ++i) m_plots[i].settings = settings.plots[i];
}

void EL_IndicatorContext::ExecuteProgram(EL_RunState& state) {
  if (m_program) m_program->Execute(state);
}

void EL_IndicatorContext::BeginRun(EL_RunState& state) {
  EL_ExecutionContext::BeginRun(state);
  m_script = m_program.get();
}

void EL_IndicatorContext::Reset(EL_RunState& state) {
  // The base goes first, so the program starts with the bar position and counters already at 0.
  EL_ExecutionContext::Reset(state);
  for (auto& plot : m_plots) plot.Reset();
  m_alerts.Clear();
  if (m_program) m_program->BeginRun(state);
}

double EL_IndicatorContext::MinInRange(int first, int last, bool& found) const {
  // The search for a minimum starts from the highest value, since the buffers only ever lower it.
  // When nothing is found, this bound is what comes back, so callers must look at found.
  double value = MaxValue();
  found = false;
  // The query stands left of || so that it runs for each plot; with found first, the plots after
  // the first hit would be skipped.
  for (const auto& plot : m_plots) found = plot.MinInRange(first, last, value) || found;
  return value;
}

double EL_IndicatorContext::MaxInRange(int first, int last, bool& found) const {
  double value = MinValue();
  found = false;
  for (const auto& plot : m_plots) found = plot.MaxInRange(first, last, value) || found;
  return value;
}

double EL_IndicatorContext::MinValue() const {
  double value = m_plots[0].Minimum();
  // Reset leaves an empty plot's minimum at 0, so an empty later plot is passed over; counting it
  // would pull a minimum of 50 down to 0. MaxValue does the same for negative values.
  for (int i = 1; i < PlotCount; ++i)
    if (!m_plots[i].IsEmpty()) value = std::min(value, m_plots[i].Minimum());
  return value;
}

double EL_IndicatorContext::MaxValue() const {
  double value = m_plots[0].Maximum();
  for (int i = 1; i < PlotCount; ++i)
    if (!m_plots[i].IsEmpty()) value = std::max(value, m_plots[i].Maximum());
  return value;
}

}  // namespace script
