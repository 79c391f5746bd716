#pragma once
// The execution context of a user indicator: runs its script over the chart
// and keeps what it plots (four plot buffers) and alerts (the alert log).
// The chart's drawing thread reads the buffers while a run writes them.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/colorref.h"
#include "script/el_context.h"
#include "script/el_library_file.h"
#include "script/el_script.h"

namespace script {

// The plot colour of a script colour number 0..17; none outside.
std::optional<COLORREF> EL_PlotColour(int number);

// One plot line: a value per bar (a double and a presence mark, so a long
// chart costs two arrays, not a record per value), optional per-bar colour
// and width, and the range of all values since Reset.
class EL_PlotBuffer {
 public:
  struct Attributes {
    uint8_t flags = 0;  // bit 0 colour set, bit 1 width set
    COLORREF colour = 0;
    int width = 0;
  };

  // The value at a bar, none for a bar without one (or outside the buffer).
  std::optional<double> GetAt(int bar) const;
  // For readers that hold Lock().
  std::optional<double> GetAtUnlocked(int bar) const;
  int GetCount() const;
  int GetCountUnlocked() const { return static_cast<int>(m_values.size()); }
  void SetAt(int bar, double value);
  void Reset();
  void SetColour(int bar, COLORREF colour);
  void SetWidth(int bar, int width);
  // Attributes of a bar (written by the run only; read between runs).
  Attributes AttributesAt(int bar) const;
  // Lowers `minimum` / raises `maximum` by the values of bars first..last;
  // true when the range holds any value.
  bool MinInRange(int first, int last, double& minimum) const;
  bool MaxInRange(int first, int last, double& maximum) const;
  bool IsEmpty() const;
  double Minimum() const;
  double Maximum() const;
  std::mutex& Lock() const { return m_lock; }

  // A copy of the indicator's plot settings; a PLOT call with a name
  // replaces the label.
  EL_PlotSettings settings;

 private:
  template <class Better>
  bool Extreme(int first, int last, double& value, Better better) const;

  mutable std::mutex m_lock;
  std::vector<double> m_values;
  std::vector<uint8_t> m_present;
  std::vector<Attributes> m_attributes;
  bool m_empty = true;
  double m_min = 0, m_max = 0;
};

// At most one alert per bar; each distinct text gets one number.
class EL_AlertLog {
 public:
  // False (nothing added) when the last alert is on the same bar.
  bool Add(int bar, const std::string& text);
  void Clear();
  std::size_t Count() const { return m_bars.size(); }
  int BarAt(std::size_t i) const { return m_bars[i]; }
  const std::string& TextAt(std::size_t i) const;

 private:
  std::vector<int> m_bars;
  std::vector<int> m_textNumbers;
  std::map<std::string, int> m_numbers;
  std::map<int, std::string> m_texts;
  int m_next = 1;
};

class EL_IndicatorContext : public EL_ExecutionContext {
 public:
  static constexpr int PlotCount = 4;

  explicit EL_IndicatorContext(std::unique_ptr<ELang_Script> program = nullptr);

  std::string Name() const override { return m_program ? m_program->Name().Text() : std::string(); }
  void ExecuteProgram(EL_RunState& state) override;
  void BeginRun(EL_RunState& state) override;
  void Reset(EL_RunState& state) override;

  void SetProgram(std::unique_ptr<ELang_Script> program);
  ELang_Script* Program() const { return m_program.get(); }
  void SetSettings(const EL_IndicatorSettings& settings);
  const EL_IndicatorSettings& Settings() const { return m_settings; }

  EL_PlotBuffer& Plot(int i) { return m_plots[i]; }
  const EL_PlotBuffer& Plot(int i) const { return m_plots[i]; }
  EL_AlertLog& Alerts() { return m_alerts; }

  // The range of every plot over bars first..last; found when any value lies
  // in it (a constant plot too).
  double MinInRange(int first, int last, bool& found) const;
  double MaxInRange(int first, int last, bool& found) const;
  double MinValue() const;
  double MaxValue() const;

 private:
  std::unique_ptr<ELang_Script> m_program;
  EL_IndicatorSettings m_settings;
  EL_PlotBuffer m_plots[PlotCount];
  EL_AlertLog m_alerts;
};

}  // namespace script
