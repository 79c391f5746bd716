#pragma once
// Gpp_BarSeries: what every chart part reads, an ordered list of bars of one
// instrument and period, oldest first. Two interfaces: values by bar index
// (an index below 0 means the last bar, except for bar()), and the time axis
// that maps times to fractional bar indexes and back.
//
// Indexes outside [0, count) other than the negative shortcut are the
// caller's fault; a series may answer them with anything but must not crash.
#include <cstdint>

#include "chart/bars/gpp_bar.h"

class Gpp_TimeMap;

class Gpp_TimeAxis {
 public:
  virtual ~Gpp_TimeAxis() = default;
  virtual std::int32_t periodSeconds() const = 0;
  // The fractional bar index of a time in seconds.
  virtual double indexOfTime(std::int32_t t) const = 0;
  // The time in seconds at a fractional bar index.
  virtual std::int32_t timeOfIndex(double x) const = 0;
  // The lowest lower value and highest upper value over the bars from..to,
  // at most about one bar per screen pixel; false (and lower and upper
  // untouched) when no bar was looked at.
  virtual bool valueRange(int from, int to, double& lower, double& upper) const = 0;
};

class Gpp_BarSeries : public Gpp_TimeAxis {
 public:
  Gpp_BarSeries() = default;
  explicit Gpp_BarSeries(std::int32_t period) : m_period(period) {}
  Gpp_BarSeries(const Gpp_BarSeries&) = delete;
  Gpp_BarSeries& operator=(const Gpp_BarSeries&) = delete;

  // The value interface.
  virtual int count() const = 0;
  // The high; the close for a tick series (period 0).
  virtual double upperValue(int i) const;
  // The low; the open for a tick series.
  virtual double lowerValue(int i) const;
  virtual double open(int i) const;
  virtual double close(int i) const;
  virtual OleDateTime dateTime(int i) const;
  virtual std::int32_t time(int i) const;
  virtual std::int32_t volume(int i) const;
  ~Gpp_BarSeries() override = default;
  // The address of bar i itself (no negative-index rule).
  virtual const Gpp_Bar* bar(int i) const = 0;
  // Bars dropped at the front since the series was last assigned.
  virtual int shiftMark() const { return 0; }

  // The time axis.
  std::int32_t periodSeconds() const override;
  double indexOfTime(std::int32_t t) const override;
  std::int32_t timeOfIndex(double x) const override;
  bool valueRange(int from, int to, double& lower, double& upper) const override;

  std::int32_t period() const { return m_period; }
  int lastIndex() const { return count() - 1; }
  // The time of an integer index, extrapolated by whole periods before the
  // first bar and after the last.
  std::int32_t timeAtIndex(int i) const;
  // A snapshot of the time axis for one grid pass (time_map.h).
  Gpp_TimeMap timeMap() const;

 protected:
  // A copy of bar i, taken the way the series guards its bars (its lock);
  // the value operations read through it after resolving a negative index.
  virtual Gpp_Bar copyBar(int i) const { return *bar(i); }
  Gpp_Bar valueBar(int i) const { return copyBar(i < 0 ? count() - 1 : i); }

  std::int32_t m_period = -1;  // minutes; -1 when made without a period
};
