#pragma once
// Helpers of the bar cache tests: bars and chart-reply tables at given
// times, and the raw bytes of a cache file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "chart/bars/gpp_bar.h"
#include "data/npp_table.h"
#include "data/query_response.h"
#include "tests/support/test_support.h"

namespace bartest {

// A bar whose prices all come from its time, so any bar read back names the
// bar that was written.
inline Gpp_Bar BarAt(std::int32_t time) {
  Gpp_Bar bar;
  bar.time = time;
  bar.open = time + 0.25;
  bar.high = time + 0.5;
  bar.low = time - 0.5;
  bar.close = time + 0.125;
  bar.volume = time % 1000;
  return bar;
}

// Bars at from, from + step, ... up to and including to.
inline std::vector<Gpp_Bar> Bars(std::int32_t from, std::int32_t to, std::int32_t step) {
  std::vector<Gpp_Bar> bars;
  for (std::int64_t t = from; t <= to; t += step) bars.push_back(BarAt(static_cast<std::int32_t>(t)));
  return bars;
}

inline std::vector<std::int32_t> Times(const std::vector<Gpp_Bar>& bars) {
  std::vector<std::int32_t> times;
  for (const auto& b : bars) times.push_back(b.time);
  return times;
}

// A chart reply's table of the bars (newest record first). Times are read
// back through the local-time conversion; the tests run in UTC.
inline Npp_Table<QueryResponse::BAR> Table(const std::vector<Gpp_Bar>& bars) {
  Npp_Table<QueryResponse::BAR> table;
  for (const auto& b : bars) {
    QueryResponse::BAR r;
    r.Time = Gpp_TimeToDate(b.time);
    r.Open = b.open;
    r.Close = b.close;
    r.Hi = b.high;
    r.Lo = b.low;
    r.Vol = b.volume;
    table.pushFront(r);
  }
  return table;
}

inline std::string Bytes(const std::filesystem::path& path) { return testsupport::ReadFile(path); }

// A segment as raw bytes, for files made by hand.
inline std::string SegmentBytes(std::int32_t first, std::int32_t last, std::uint32_t flags,
                                const std::vector<Gpp_Bar>& bars) {
  const std::int32_t header[4] = {first, last, static_cast<std::int32_t>(bars.size()), static_cast<std::int32_t>(flags)};
  std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
  bytes.append(reinterpret_cast<const char*>(bars.data()), bars.size() * sizeof(Gpp_Bar));
  return bytes;
}

inline std::string FileHeader() { return std::string("qvsk\x01\x00\x00\x00", 8); }

}  // namespace bartest
