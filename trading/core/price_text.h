#pragma once
// Price texts as the user types them: one canonical form, a scaled integer
// for arithmetic, a step up or down, and the form the dialogs show them in.
// Numbers are read in the "C" format whatever the user's locale, and a
// decimal comma counts as a point.
#include <optional>
#include <string>
#include <string_view>

namespace trading {

// The multiplier every price edit uses.
inline constexpr double kPriceScale = 10000;

// A number typed with a decimal point or comma: every ',' read as '.', then
// the longest leading number ("C" atof); 0 when there is none. For texts
// already checked or made by the program; a typed field is read whole
// (ReadPriceText).
double ParseDecimal(std::string_view text);

// A price field's text read whole: a number with a decimal point or comma
// and blanks around it, nothing else. "1.O800", "1,08,20", "abc", "-" and
// "1e999" are no numbers, nor is the empty text: nullopt.
std::optional<double> ReadPriceText(std::string_view text);

// Rewrites a text that is wholly a number in its canonical form ("%4.9g" of
// its value, "0" for zero) and returns the value times `multiplier`. The
// empty text becomes "0". Any other text is left as typed (a mistyped
// "1.O800" never turns into another price) and gives 0.
double NormalizePriceText(std::string& text, double multiplier);

// The value of a price text scaled by `multiplier` and rounded to the
// nearest integer: 1.0009 x 10000 is 10009, though the product in doubles
// lies just below. The text is normalised in place.
long long NormalizePriceValue(std::string& text, double multiplier = kPriceScale);

// The text one step up or down: ten units of the fourth significant digit
// (0.0010 at 1.2345, 0.10 at 123.45), written with as many decimals as the
// text had room for in five significant digits; the point moves with the
// value (9.9995 up is 10.0005). Empty for a text without a decimal point
// or with a leading one, for one that is no number, and for a value too
// large to step.
std::string StepPriceText(std::string text, bool up);

// A price as the dialogs show it, as the chart's labels do: the
// instrument's `digits` decimals, or more where the value has more (nothing
// is rounded away), with the decimal separator of the chart's labels. Zero
// is "0", a value that is not finite the empty text.
std::string ShownPriceText(double value, int digits);

// A price the market or the server gave (a rate, an offered or executed
// price, an average open price) as the order window shows it: exactly the
// instrument's `digits` decimals, as the chart and the rates board write
// it, so that a bid of 149.2 stands as "149,20" beside an ask of "149,23"
// and an average of 1.08483636 as "1,0848". Decimals that are not known
// (`digits` below 0: an instrument without a usable pip size) round nothing
// away: the value as ShownPriceText shows it. The chart's decimal separator;
// a value that is not finite is the empty text, one too large for decimals
// the canonical form.
std::string MarketPriceText(double value, int digits);

// A typed price field's text once the trader leaves the field: a number is
// shown as ShownPriceText shows it ("1.08" is "1,0800" where the chart
// writes a comma), or as a whole number when `whole` and it is one (a
// trailing distance in points). The empty text and a text that is no
// number stay as typed. True when the text is a number or empty.
bool ShowTypedPrice(std::string& text, int digits, bool whole = false);

}  // namespace trading
