#include "account/core/amount_words.h"

#include <cmath>

#include "platform/text/text.h"

namespace account {

namespace {

constexpr const char* kUnits[10] = {"", "один", "два", "три", "четыре", "пять", "шесть", "семь", "восемь", "девять"};
constexpr const char* kTeens[10] = {"десять", "одиннадцать", "двенадцать", "тринадцать", "четырнадцать",
                                    "пятнадцать", "шестнадцать", "семнадцать", "восемнадцать", "девятнадцать"};
constexpr const char* kTens[10] = {"", "десять", "двадцать", "тридцать", "сорок", "пятьдесят", "шестьдесят",
                                   "семьдесят", "восемьдесят", "девяносто"};
constexpr const char* kHundreds[10] = {"", "сто", "двести", "триста", "четыреста", "пятьсот", "шестьсот",
                                       "семьсот", "восемьсот", "девятьсот"};
// Per group: the word after 5-20 (and 0), after 1, after 2-4.
constexpr const char* kGroupWords[3][3] = {{" рублей ", " рубль ", " рубля "},
                                           {" тысяч ", " тысяча ", " тысячи "},
                                           {" миллионов ", " миллион ", " миллиона "}};

const char* GroupWord(int group, int tens, int units) {
  const auto& words = kGroupWords[group];
  if (tens == 1) return words[0];
  if (units == 1) return words[1];
  if (units >= 2 && units <= 4) return words[2];
  return words[0];
}

// The capital of the Cyrillic letters the words can start with.
void CapitalizeFirst(std::string& text) {
  static const std::pair<const char*, const char*> kCapitals[] = {{"в", "В"}, {"д", "Д"}, {"о", "О"}, {"п", "П"},
                                                                  {"с", "С"}, {"т", "Т"}, {"ч", "Ч"}, {"ш", "Ш"}};
  const std::size_t at = text.find_first_not_of(' ');
  if (at == std::string::npos) return;
  for (const auto& [small, capital] : kCapitals)
    if (text.compare(at, 2, small) == 0) {
      text.replace(at, 2, capital);
      return;
    }
}

}  // namespace

std::optional<RoublesKopecks> SplitAmount(double amount) {
  // Out of range before any rounding (llround of a huge value is undefined).
  if (!std::isfinite(amount) || amount < 0 || amount >= 2e9) return std::nullopt;
  // The product is rounded before the third decimal is cut: 259.02 x 1000
  // is 259019.99... in binary.
  const long long thousandths = std::llround(amount * 1000.0);
  const RoublesKopecks sum{thousandths / 1000, static_cast<int>(thousandths % 1000 / 10)};
  // The limit holds for the amount as printed: 999999999.9996 rounds to
  // 10^9, whose words the form has no group for.
  if (sum.roubles >= kAmountLimit) return std::nullopt;
  return sum;
}

std::string FormatSum(const RoublesKopecks& sum) {
  return platform::text::FormatC("%lld-%02d", sum.roubles, sum.kopecks);
}

std::string FormatAmountInWords(const RoublesKopecks& sum) {
  std::string words;
  const auto put = [&words](const char* word) { words = std::string(" ") + word + words; };
  long long rest = sum.roubles;
  for (int group = 0; rest > 0; ++group, rest /= 1000) {
    const int hundreds = static_cast<int>(rest / 100 % 10);
    int tens = static_cast<int>(rest / 10 % 10);
    const int units = static_cast<int>(rest % 10);
    // An all-zero group above the roubles says nothing ("один миллион
    // рублей", not "миллион тысяч").
    if (group < 3 && (group == 0 || rest % 1000 != 0)) words = GroupWord(group, tens, units) + words;
    if (units != 0 && tens == 1) {
      put(kTeens[units]);
      tens = 0;
    } else if (units != 0) {
      put(group == 1 && units == 1 ? "одна" : group == 1 && units == 2 ? "две" : kUnits[units]);
    }
    if (tens != 0) put(kTens[tens]);
    if (hundreds != 0) put(kHundreds[hundreds]);
  }
  const int kTensDigit = sum.kopecks / 10 % 10;
  const int kUnitsDigit = sum.kopecks % 10;
  const char* format = kTensDigit == 1                       ? "%s %02d копеек"
                       : kUnitsDigit == 1                    ? "%s %02d копейка"
                       : kUnitsDigit >= 2 && kUnitsDigit <= 4 ? "%s %02d копейки"
                                                             : "%s %02d копеек";
  std::string result = platform::text::FormatC(format, words.c_str(), sum.kopecks);
  CapitalizeFirst(result);
  return result;
}

}  // namespace account
