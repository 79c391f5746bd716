/*
 * Keeps a time-ordered list of bars that one thread updates while others read it, and saves it to
 * and loads it from an XML archive. Later replies replace the tail they overlap, and single rates
 * either change the last bar or add a new one; both ways of adding push old bars out through
 * dropFrontLocked, which counts them in m_mark. The OleDateTime overloads convert the time first
 * and leave the locking to the bar-time overloads, since m_lock is not recursive.
 */
#include "chart/bars/live_bar_series.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "foundation/threads/garbage_collector.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"

void Gpp_LiveBarSeries::assignBars(std::span<const Gpp_Bar> bars, std::int32_t period) {
  std::lock_guard lock(m_lock);
  m_mark = 0;
  // Readers take the period without the lock (the upper and lower values
  // of a tick series): it is written only when it really changes, which a
  // chart task's series never does.
  if (m_period != period) m_period = period;
  m_bars.assign(bars.begin(), bars.end());
}

// The caller holds m_lock and the series is not empty. Popping and counting belong together:
// m_mark tells by how many places the remaining bars have moved towards index 0.
void Gpp_LiveBarSeries::dropFrontLocked() {
  m_bars.pop_front();
  ++m_mark;
}

// With bars at 10, 20, 30, 40 and new ones at 30, 40, 50, the overlap k is 2: 30 and 40 are
// erased, three bars are added, the bar at 10 is dropped to get back to four, and the result is 1.
int Gpp_LiveBarSeries::mergeBars(std::span<const Gpp_Bar> bars, bool check) {
  if (bars.empty()) return 0;
  std::lock_guard lock(m_lock);
  const std::size_t before = m_bars.size();
  // The bars at or after the oldest new bar form the overlap (the series is
  // ascending, so they are a tail of it).
  const std::int32_t t = bars.front().time;
  // The search runs from the newest bar backwards. base() turns the reverse iterator into the
  // position just after the last bar earlier than t, which is begin() when no bar is earlier.
  const auto firstOverlapping =
      std::find_if(m_bars.rbegin(), m_bars.rend(), [t](const Gpp_Bar& b) { return b.time < t; }).base();
  const auto k = static_cast<std::size_t>(m_bars.end() - firstOverlapping);
  // Equal counts are taken to mean no new bar, so the overlapping bars keep their present values
  // even if the new ones differ.
  if (check && bars.size() == k) return 0;
  m_bars.erase(firstOverlapping, m_bars.end());
  m_bars.insert(m_bars.end(), bars.begin(), bars.end());
  while (m_bars.size() > before) dropFrontLocked();
  // Negative when fewer bars came than were erased; the series is then shorter than before.
  return static_cast<int>(bars.size()) - static_cast<int>(k);
}

void Gpp_LiveBarSeries::updateLastBar(double bid, double ask, const OleDateTime& time) {
  updateLastBar(bid, ask, Gpp_DateToTime(time));
}

void Gpp_LiveBarSeries::updateLastBar(double bid, double ask, std::int32_t time) {
  std::lock_guard lock(m_lock);
  // A rate with exactly the last bar's time still counts for that bar; an earlier one is ignored.
  if (m_bars.empty() || m_bars.back().time > time) return;
  Gpp_Bar& last = m_bars.back();
  last.close = ask;
  if (bid < last.low) last.low = bid;
  if (ask > last.high) last.high = ask;
}

bool Gpp_LiveBarSeries::appendRate(double bid, double ask, const OleDateTime& time) {
  return appendRate(bid, ask, Gpp_DateToTime(time));
}

bool Gpp_LiveBarSeries::appendRate(double bid, double ask, std::int32_t time) {
  std::lock_guard lock(m_lock);
  // Equal times are refused here, unlike in updateLastBar, so bar times stay strictly ascending
  // when rates are appended.
  if (m_bars.empty() || m_bars.back().time >= time) return false;
  m_bars.push_back(Gpp_Bar::fromRate(bid, ask, time));
  dropFrontLocked();
  return true;
}

void Gpp_LiveBarSeries::resetMark() {
  std::lock_guard lock(m_lock);
  m_mark = 0;
}

int Gpp_LiveBarSeries::mark() const {
  std::lock_guard lock(m_lock);
  return m_mark;
}

std::vector<Gpp_Bar> Gpp_LiveBarSeries::bars() const {
  std::lock_guard lock(m_lock);
  return {m_bars.begin(), m_bars.end()};
}

void Gpp_LiveBarSeries::visitBars(const std::function<void(const Gpp_Bar&)>& visit) const {
  std::lock_guard lock(m_lock);
  for (const Gpp_Bar& bar : m_bars) visit(bar);
}

void Gpp_LiveBarSeries::visitBarsSince(std::int32_t time, const std::function<void(const Gpp_Bar&)>& visit) const {
  std::lock_guard lock(m_lock);
  // Walking back from the end stops at the first earlier bar, so the cost depends on the number of
  // bars visited and not on the length of the series.
  auto first = m_bars.end();
  while (first != m_bars.begin() && std::prev(first)->time >= time) --first;
  for (; first != m_bars.end(); ++first) visit(*first);
}

int Gpp_LiveBarSeries::count() const {
  std::lock_guard lock(m_lock);
  return static_cast<int>(m_bars.size());
}

const Gpp_Bar* Gpp_LiveBarSeries::bar(int i) const {
  std::lock_guard lock(m_lock);
  // An index outside the series gives the address of a member, so callers can read through the
  // result without a null check.
  if (i < 0 || static_cast<std::size_t>(i) >= m_bars.size()) return &m_emptyBar;
  return &m_bars[static_cast<std::size_t>(i)];
}

// The value is copied while the lock is held, so later changes to the series cannot reach it, as
// they can the bar behind bar()'s pointer.
Gpp_Bar Gpp_LiveBarSeries::copyBar(int i) const {
  std::lock_guard lock(m_lock);
  if (i < 0 || static_cast<std::size_t>(i) >= m_bars.size()) return Gpp_Bar();
  return m_bars[static_cast<std::size_t>(i)];
}

// --- the bar archive ---

namespace {

void WriteBar(XML_Parser::Writer& writer, const Gpp_Bar& bar, int n) {
  writer.BeginElement("BAR");
  writer.WriteLastIntAttribute("n", n);
  writer.WriteDoubleElement("bid", bar.open);
  writer.WriteDoubleElement("ask", bar.close);
  writer.WriteDoubleElement("hi", bar.high);
  writer.WriteDoubleElement("lo", bar.low);
  writer.WriteIntElement("vol", bar.volume);
  // The time goes out as a local date-time and ReadBar converts it back with the same time-zone
  // rules.
  writer.WriteDateAttributes("time", Gpp_TimeToDate(bar.time));
  writer.CloseElement("BAR");
}

Gpp_Bar ReadBar(const XML_Parser::Tag& element) {
  Gpp_Bar bar;
  bar.open = element.GetDouble("bid", 0);
  bar.close = element.GetDouble("ask", 0);
  bar.high = element.GetDouble("hi", 0);
  bar.low = element.GetDouble("lo", 0);
  bar.volume = element.GetInt("vol", 0);
  // A missing "time" is an empty date (time 0), not the current time.
  const XML_Parser::Tag* time = element.FindChild("time");
  bar.time = time ? Gpp_DateToTime(time->ToTime()) : 0;
  return bar;
}

}  // namespace

bool Gpp_LiveBarSeries::saveArchive(const std::filesystem::path& path) const {
  // Unlocked, as the archive always was: only the data manager's thread
  // changes the series, and it is the one that saves.
  XML_Parser::Writer writer;
  if (!writer.Open(path)) return false;
  writer.BeginElement("CHART");
  writer.WriteLastIntAttribute("type", m_period);
  int n = 0;
  for (const Gpp_Bar& bar : m_bars) WriteBar(writer, bar, n++);
  writer.CloseElement("CHART");
  return writer.Close();
}

bool Gpp_LiveBarSeries::loadArchive(const std::filesystem::path& path) {
  XML_Parser::Parser parser;
  std::unique_ptr<XML_Parser::Tag> root(parser.ParseFile(path));
  if (!root) return false;
  // The whole file is read into a local list before the lock is taken, so readers do not wait for
  // the parsing.
  std::deque<Gpp_Bar> bars;
  for (int i = 0; i < root->GetChildCount(); ++i) bars.push_back(ReadBar(*root->GetChild(i)));
  {
    std::lock_guard lock(m_lock);
    m_period = root->GetIntAttribute("type");
    // After the swap the old bars sit in the local list and are freed when the function returns,
    // outside the lock.
    m_bars.swap(bars);
  }
  GarbageCollector::instance().Add(root.release());
  return true;
}
