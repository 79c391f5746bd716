/*
 * Reads price bars from comma-separated text and parses the five chart type numbers. ReadBarsFile
 * takes the file line by line and hands each to ParseBar, which splits it with Fields and converts
 * the parts. A failure travels up as a short reason, to which ReadBarsFile adds the path and line
 * number.
 */
#include "tools/corvant-probe/bars_file.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>

#include "platform/text/text.h"

namespace probe {
namespace {

// Empty fields are kept, so "1,,2" gives three and a trailing comma adds an empty last one. The
// field count in ParseBar relies on this.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto comma = line.find(',', start);
    out.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

std::optional<std::int32_t> ParseTime(const std::string& text) {
  // A plain integer is taken as seconds and must fit 32 bits; anything else is tried as a date.
  if (const auto seconds = platform::text::ParseInt(text)) {
    if (*seconds < INT32_MIN || *seconds > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(*seconds);
  }
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char rest = 0;
  const int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &rest);
  // Three values are a date, five add hours and minutes, six add seconds. Seven means text follows
  // the seconds, and four an hour without minutes; both are refused.
  if (n != 3 && n != 5 && n != 6) return std::nullopt;
  // Ending at 2037 keeps the result within 32-bit seconds, which run out in January 2038.
  if (y < 1970 || y > 2037 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 ||
      mi < 0 || s < 0)
    return std::nullopt;
  return Gpp_LocalToTime(y, mo, d, h, mi, s);
}

// Why the line is not a bar, or empty when `bar` was read.
std::string ParseBar(const std::string& line, Gpp_Bar& bar) {
  const auto f = Fields(line);
  if (f.size() != 5 && f.size() != 6) return "wants time,open,high,low,close[,volume]";
  const auto time = ParseTime(f[0]);
  if (!time) return "not a time: '" + f[0] + "'";
  double* prices[] = {&bar.open, &bar.high, &bar.low, &bar.close};
  for (int i = 0; i < 4; ++i) {
    const auto v = platform::text::ParseDouble(f[static_cast<std::size_t>(i + 1)]);
    if (!v) return "not a price: '" + f[static_cast<std::size_t>(i + 1)] + "'";
    *prices[i] = *v;
  }
  bar.volume = 0;
  if (f.size() == 6) {
    const auto v = platform::text::ParseInt(f[5]);
    if (!v || *v < 0 || *v > INT32_MAX) return "not a volume: '" + f[5] + "'";
    bar.volume = static_cast<std::int32_t>(*v);
  }
  bar.time = *time;
  return {};
}

}  // namespace

bool ReadBarsFile(const std::string& path, std::vector<Gpp_Bar>& bars, std::string& error) {
  bars.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and header lines are counted too, so the number in an error matches the line in the
    // file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (bars.empty() && line.rfind("time", 0) == 0) continue;  // the header
    Gpp_Bar bar;
    std::string why = ParseBar(line, bar);
    // Equal times pass; only a step back is an error.
    if (why.empty() && !bars.empty() && bar.time < bars.back().time) why = "time goes backwards";
    if (!why.empty()) {
      error = path + ":" + std::to_string(number) + ": " + why;
      bars.clear();
      return false;
    }
    bars.push_back(bar);
  }
  return true;
}

bool ParseChartTypeSettings(const std::string& text, Gpp_ChartTypeSettings& s) {
  std::int32_t* fields[] = {&s.boxSize, &s.reversal, &s.brickSize, &s.kagiReversal, &s.lineCount};
  std::size_t start = 0;
  for (int i = 0; i < 5; ++i) {
    const auto comma = text.find(',', start);
    // Demands a comma after each of the first four numbers and none after the fifth, so "1,2,3,4"
    // and "1,2,3,4,5,6" both fail. Numbers before the failing one have already been stored in `s`.
    if ((i < 4) != (comma != std::string::npos)) return false;
    const auto v = platform::text::ParseInt(text.substr(start, comma == std::string::npos ? comma : comma - start));
    if (!v || *v < INT32_MIN || *v > INT32_MAX) return false;
    *fields[i] = static_cast<std::int32_t>(*v);
    start = comma + 1;
  }
  return true;
}

}  // namespace probe
