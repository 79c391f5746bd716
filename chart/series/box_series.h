#pragma once
// Gpp_BoxSeries: the boxes, bricks or lines that chart types 3 to 6 draw
// instead of bars, computed from the closes of a source series. Each element
// is a Gpp_Bar whose time is that of the source bar that started it and
// whose volume is 0:
//   Point and Figure column: open = first box level, close = last box level
//     (close above open for a column of X), high and low its edges;
//   Renko brick: open and close its edges in the brick's direction;
//   Kagi line: an up line runs from low to high = close, a down line from
//     high to low = close; open is where the line's thickness changes (at the
//     start: thick throughout; at the close: thin throughout);
//   line-break line: up from open = low to close = high, down from open =
//     high to close = low.
//
// build, rebuild and update hold the series lock for their whole length, so
// a drawer or script worker on another thread never sees a half-built list.
// A finished element is never revised: update only feeds the newest source
// bars to the last element.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "chart/series/chart_type_settings.h"
#include "chart/series/derived_series.h"

class Gpp_BoxSeries : public Gpp_DerivedSeries {
 public:
  // The instrument's pip size, asked again at every rebuild (the chart may
  // have learnt the instrument's details since the series was made).
  using PipSizeProvider = std::function<double()>;

  explicit Gpp_BoxSeries(PipSizeProvider pipSize);

  // No source: every element removed, false. Otherwise update when the
  // series has elements, else rebuild; true.
  bool build(const Gpp_BarSeries* source);
  void rebuild(const Gpp_BarSeries& source) override;
  void update(const Gpp_BarSeries& source) override;

  // 3 Point and Figure, 4 Renko, 5 Kagi, 6 line break.
  virtual int typeCode() const = 0;

  // The series of a chart type with its parameters; null for types that
  // draw the source's own bars.
  static std::unique_ptr<Gpp_BoxSeries> Create(int typeCode, const Gpp_ChartTypeSettings& settings,
                                               PipSizeProvider pipSize);

 protected:
  // The three steps of the kinds, called with the series lock held; they
  // change m_bars directly. A source bar is passed whole: its time, open
  // and close are what the kinds read.
  virtual void start(const Gpp_Bar& first) = 0;
  virtual void addBar(const Gpp_Bar& bar) = 0;
  // Derives the kind's amounts from m_pip and clears its state.
  virtual void reset() = 0;

  Gpp_Bar& last() { return m_bars[m_size - 1]; }
  // The first element of Point and Figure and Renko: the box of height
  // `size` around the first close, rising when the bar closed above its
  // open.
  void startBox(const Gpp_Bar& first, double size);
  void append(std::int32_t time, double open, double high, double low, double close);

  // floor and ceil of a quotient of prices, taking a quotient within 1e-9 of
  // a whole number as that number: 1.2360 / 0.0006 is 2059.9999999999995 in
  // binary, and a plain floor would put a close exactly on a box level one
  // box short.
  static double FloorQuotient(double a, double b);
  static double CeilQuotient(double a, double b);

  double m_pip = 0;   // the pip size read at the last reset
  double m_half = 0;  // half of it: the margin of the comparisons

 private:
  void rebuildLocked(const Gpp_BarSeries& source);
  void updateLocked(const Gpp_BarSeries& source);
  bool resetLocked();

  PipSizeProvider m_pipSize;
  bool m_valid = false;              // the last reset found a usable pip size
  std::int32_t m_lastSourceTime = 0; // time of the source's last bar at the last build
  // Elements in use. A rebuild writes over the list it replaces and cuts
  // what is left at the end, so its memory is reused rather than freed and
  // taken again.
  std::size_t m_size = 0;
};

class Gpp_PointFigureSeries : public Gpp_BoxSeries {
 public:
  Gpp_PointFigureSeries(PipSizeProvider pipSize, const Gpp_ChartTypeSettings& settings);
  int typeCode() const override { return 3; }

 protected:
  void start(const Gpp_Bar& first) override;
  void addBar(const Gpp_Bar& bar) override;
  void reset() override;

 private:
  std::int32_t m_boxPips;
  std::int32_t m_reversalBoxes;
  double m_box = 0;
};

class Gpp_RenkoSeries : public Gpp_BoxSeries {
 public:
  Gpp_RenkoSeries(PipSizeProvider pipSize, const Gpp_ChartTypeSettings& settings);
  int typeCode() const override { return 4; }

 protected:
  void start(const Gpp_Bar& first) override;
  void addBar(const Gpp_Bar& bar) override;
  void reset() override;

 private:
  std::int32_t m_brickPips;
  double m_brick = 0;
};

class Gpp_KagiSeries : public Gpp_BoxSeries {
 public:
  Gpp_KagiSeries(PipSizeProvider pipSize, const Gpp_ChartTypeSettings& settings);
  int typeCode() const override { return 5; }

 protected:
  void start(const Gpp_Bar& first) override;
  void addBar(const Gpp_Bar& bar) override;
  void reset() override;

 private:
  bool exceeds(double a, double b) const { return a - b > m_half; }
  void reverse(std::int32_t time, bool up);

  std::int32_t m_reversalPips;
  double m_reversal = 0;
  bool m_up = false;
  bool m_thick = false;
  bool m_changed = false;  // the current line's thickness already changed
  double m_priorHigh = 0;
  double m_priorLow = 0;
};

class Gpp_LineBreakSeries : public Gpp_BoxSeries {
 public:
  Gpp_LineBreakSeries(PipSizeProvider pipSize, const Gpp_ChartTypeSettings& settings);
  int typeCode() const override { return 6; }

 protected:
  void start(const Gpp_Bar& first) override;
  void addBar(const Gpp_Bar& bar) override;
  void reset() override;

 private:
  // The start levels of the lines since the last reversal, the last N kept.
  void ringAdd(double value);
  double ringOldest() const;
  void ringClear() { m_ringCount = m_ringPos = 0; }
  void newLine(std::int32_t time, double from, double to);

  std::int32_t m_lineCount;
  bool m_up = false;
  std::vector<double> m_ring;
  std::int32_t m_ringCount = 0;
  std::int32_t m_ringPos = 0;
};
