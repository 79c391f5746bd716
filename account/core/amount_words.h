#pragma once
// Amounts on the bank payment forms: roubles and kopecks of an amount, the
// "%i-%02i" sum, and the amount in Russian words as the payment order
// writes it (" Две тысячи  один рубль  50 копеек").
#include <optional>
#include <string>

namespace account {

struct RoublesKopecks {
  long long roubles = 0;
  int kopecks = 0;  // 0..99, the third decimal cut off
};

// Roubles a form can print: below 10^9 (the words have no billions).
inline constexpr long long kAmountLimit = 1000000000;

// nullopt for an amount a form cannot print: negative, not finite, or
// 10^9 or more once rounded to the form's thousandths.
std::optional<RoublesKopecks> SplitAmount(double amount);

// "2001-50".
std::string FormatSum(const RoublesKopecks& sum);

// The words of the roubles followed by the kopecks in figures.
std::string FormatAmountInWords(const RoublesKopecks& sum);

}  // namespace account
