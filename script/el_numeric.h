#pragma once
// Numeric and date helpers of the script language, shared by the parser, the
// built-in functions, the strategy code and the chart's hit tests.
//
// Script dates are numbers YYYMMDD (YYY = years since 1900, so 1090115 is
// 15 January 2009), times are HHMM, and day serials count 1 = 1 January 1900
// in a calendar where every year divisible by 4 (1900 too) is a leap year.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace script {

// The one conversion of a script number to an integer: truncates toward
// zero, saturates at the int32 limits, and NaN gives 0. Inline: lengths and
// indices are converted on every bar.
inline int EL_ToInt(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<int>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(x);
}

// left + right and left * right as the language computes them: a NaN of two
// NaN operands is the left one's, as left - right and left / right give it.
// The processor keeps the NaN of the operand it is handed first, and which
// operand of a sum or product that is the compiler chooses anew wherever
// the operation is compiled, so the tree, the compiled expressions and a
// built-in's two forms of one bar would otherwise differ in a NaN's sign.
// A NaN on the left meets itself instead of the right operand (giving it,
// made quiet, whichever comes first); otherwise at most the right operand
// is a NaN, and either order gives the same. A choice of operand, not a
// test of the result: the common path gains no branch.
[[gnu::always_inline]] inline double EL_Add(double left, double right) {
  return left + (left != left ? left : right);
}
[[gnu::always_inline]] inline double EL_Multiply(double left, double right) {
  return left * (left != left ? left : right);
}

// base^exponent in 32-bit integer arithmetic that wraps on overflow; a
// negative exponent gives 1 / base^|exponent| in integer division (0 when
// that power is 0).
int32_t EL_IntPower(int32_t base, int32_t exponent);

// floor(x * 10^decimals + 0.5) / 10^decimals, the power taken by EL_IntPower.
double EL_RoundTo(double x, int decimals);

double EL_IntPart(double x);   // integer part toward zero
double EL_FracPart(double x);  // x minus its integer part, same sign as x
// x reduced by the divisor while it is at least the divisor (x itself when
// below it, when not finite, or when the divisor is not above 0).
double EL_Remainder(double x, double divisor);

double EL_DateToYear(double date);   // years since 1900
double EL_DateToMonth(double date);
double EL_DateToDay(double date);
double EL_TimeToHour(double time);
double EL_TimeToMinute(double time);
double EL_MakeDate(int yearsSince1900, int month, int day);

// Day serial of a full year, month and day (the day is not checked; a month
// outside 1..12 counts as January).
double EL_DaySerial(int year, int month, int day);
double EL_DateToSerial(double date);
// The script date whose EL_DaySerial is the integer part of `serial`: the
// exact inverse of EL_DaySerial.
double EL_SerialToDate(double serial);

// A number read digit by digit: spaces trimmed, one ".", "-" only first,
// "+" skipped, anything else ends the reading (what was read so far counts).
double EL_NumberFromText(std::string_view text);

double EL_PointDistance(double x1, double y1, double x2, double y2);
// Distance from (x, y) to the segment (x1, y1)-(x2, y2).
double EL_PointToSegmentDistance(double x1, double y1, double x2, double y2, double x, double y);

// The names the built-ins and strategy code use for the same helpers.
inline double EL_IntPortion(double x) { return EL_IntPart(x); }
inline double EL_FracPortion(double x) { return EL_FracPart(x); }
inline double EL_Mod(double x, double m) { return EL_Remainder(x, m); }
inline double EL_YmdToJulian(int y, int m, int d) { return EL_DaySerial(y, m, d); }
inline double EL_DateToJulian(double date) { return EL_DateToSerial(date); }
inline double EL_JulianToDate(double serial) { return EL_SerialToDate(serial); }

}  // namespace script
