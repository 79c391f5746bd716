#include "trading/core/price_text.h"

#include <algorithm>
#include <cmath>

#include "platform/text/text.h"

namespace trading {

namespace {

using platform::text::FormatC;

std::string Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// Scaled values beyond this cannot be held exactly in a double, nor stepped.
constexpr double kLargestScaled = 9e15;

// A shown price never runs to more decimals than this; a value that needs
// more is shown in the canonical form.
constexpr int kMostShownDecimals = 10;

// The canonical text: the width pads short values with blanks, which no
// caller wants kept.
std::string Canonical(double value) { return Trimmed(FormatC("%4.9g", value)); }

}  // namespace

double ParseDecimal(std::string_view text) {
  std::string copy(text);
  std::replace(copy.begin(), copy.end(), ',', '.');
  return platform::text::AtoF(copy);
}

std::optional<double> ReadPriceText(std::string_view text) { return platform::text::ParseTypedNumber(text); }

double NormalizePriceText(std::string& text, double multiplier) {
  const std::string trimmed = Trimmed(text);
  if (trimmed.empty()) {
    text.assign(1, '0');  // not `= "0"`: a false -Wrestrict of GCC 12
    return 0;
  }
  const auto value = ReadPriceText(trimmed);
  if (!value) return 0;  // no number: left as the user typed it
  if (*value == 0) {
    text.assign(1, '0');
    return 0;
  }
  text = Canonical(*value);
  return *value * multiplier;
}

long long NormalizePriceValue(std::string& text, double multiplier) {
  const double scaled = NormalizePriceText(text, multiplier);
  if (!(std::fabs(scaled) < kLargestScaled)) return 0;
  return std::llround(scaled);
}

std::string StepPriceText(std::string text, bool up) {
  const double scaled = NormalizePriceText(text, kPriceScale);
  if (!ReadPriceText(text)) return {};  // no number: nothing to step
  const auto point = text.find('.');
  if (point == std::string::npos || point == 0 || !(std::fabs(scaled) < kLargestScaled)) return {};
  const int d = static_cast<int>(point);
  if (d > 15) return {};
  long long step = 1;
  for (int i = 0; i < d; ++i) step *= 10;
  const long long v = std::llround(scaled) + (up ? step : -step);
  return FormatC("%.*f", std::max(0, 5 - d), static_cast<double>(v) / kPriceScale);
}

std::string ShownPriceText(double value, int digits) {
  if (!std::isfinite(value)) return {};
  if (value == 0) return "0";
  // The fewest decimals from the instrument's that give the value back
  // exactly: a price the server or the trader gave with more keeps them.
  if (std::fabs(value) < kLargestScaled)
    for (int d = std::clamp(digits, 0, kMostShownDecimals); d <= kMostShownDecimals; ++d) {
      const std::string text = FormatC("%.*f", d, value);
      if (platform::text::AtoF(text) == value) return platform::text::ShownDecimal(text);
    }
  return platform::text::ShownDecimal(Canonical(value));
}

std::string MarketPriceText(double value, int digits) {
  if (digits < 0) return ShownPriceText(value, 0);
  if (!std::isfinite(value)) return {};
  if (!(std::fabs(value) < kLargestScaled)) return platform::text::ShownDecimal(Canonical(value));
  std::string text = FormatC("%.*f", std::clamp(digits, 0, kMostShownDecimals), value);
  // A value that rounds to zero is no negative price.
  if (text.front() == '-' && platform::text::AtoF(text) == 0) text.erase(0, 1);
  return platform::text::ShownDecimal(text);
}

bool ShowTypedPrice(std::string& text, int digits, bool whole) {
  const std::string trimmed = Trimmed(text);
  if (trimmed.empty()) {
    text.clear();
    return true;
  }
  const auto value = ReadPriceText(trimmed);
  if (!value) return false;
  if (whole && std::trunc(*value) == *value && std::fabs(*value) < kLargestScaled)
    text = FormatC("%.0f", *value == 0 ? 0.0 : *value);
  else
    text = ShownPriceText(*value, digits);
  return true;
}

}  // namespace trading
