#pragma once
// Price texts as the user types them: one canonical form, a scaled integer
// for arithmetic, a step up or down. Numbers are read and written in the
// "C" format whatever the user's locale, and a decimal comma counts as a
// point.
#include <string>
#include <string_view>

namespace trading {

// The multiplier every price edit uses.
inline constexpr double kPriceScale = 10000;

// A number typed with a decimal point or comma: every ',' read as '.', then
// the longest leading number ("C" atof); 0 when there is none.
double ParseDecimal(std::string_view text);

// Rewrites the text in its canonical form ("%4.9g" of its value, "0" for
// zero, for no number and for a value that is not finite) and returns the
// value times `multiplier`.
double NormalizePriceText(std::string& text, double multiplier);

// The value of a price text scaled by `multiplier` and rounded to the
// nearest integer: 1.0009 x 10000 is 10009, though the product in doubles
// lies just below. The text is normalised in place.
long long NormalizePriceValue(std::string& text, double multiplier = kPriceScale);

// The text one step up or down: ten units of the fourth significant digit
// (0.0010 at 1.2345, 0.10 at 123.45), written with as many decimals as the
// text had room for in five significant digits; the point moves with the
// value (9.9995 up is 10.0005). Empty for a text without a decimal point
// or with a leading one, and for a value too large to step.
std::string StepPriceText(std::string text, bool up);

}  // namespace trading
