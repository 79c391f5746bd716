#include "trading/core/price_text.h"

#include <algorithm>
#include <cmath>

#include "platform/text/text.h"

namespace trading {

namespace {

std::string Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// Scaled values beyond this cannot be held exactly in a double, nor stepped.
constexpr double kLargestScaled = 9e15;

}  // namespace

double ParseDecimal(std::string_view text) {
  std::string copy(text);
  std::replace(copy.begin(), copy.end(), ',', '.');
  return platform::text::AtoF(copy);
}

double NormalizePriceText(std::string& text, double multiplier) {
  const double value = ParseDecimal(Trimmed(text));
  if (value == 0 || !std::isfinite(value)) {
    text.assign(1, '0');  // not `= "0"`: a false -Wrestrict of GCC 12
    return 0;
  }
  // The width pads short values with blanks, which no caller wants kept.
  text = Trimmed(platform::text::FormatC("%4.9g", value));
  return value * multiplier;
}

long long NormalizePriceValue(std::string& text, double multiplier) {
  const double scaled = NormalizePriceText(text, multiplier);
  if (!(std::fabs(scaled) < kLargestScaled)) return 0;
  return std::llround(scaled);
}

std::string StepPriceText(std::string text, bool up) {
  const double scaled = NormalizePriceText(text, kPriceScale);
  const auto point = text.find('.');
  if (point == std::string::npos || point == 0 || !(std::fabs(scaled) < kLargestScaled)) return {};
  const int d = static_cast<int>(point);
  if (d > 15) return {};
  long long step = 1;
  for (int i = 0; i < d; ++i) step *= 10;
  const long long v = std::llround(scaled) + (up ? step : -step);
  return platform::text::FormatC("%.*f", std::max(0, 5 - d), static_cast<double>(v) / kPriceScale);
}

}  // namespace trading
