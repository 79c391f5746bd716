#pragma once
// The numeric and date built-ins: arithmetic and rounding, trigonometry,
// powers, list minimum and maximum, and the conversions of script dates and
// times. Each keeps no state between evaluations.
#include <memory>
#include <string_view>

#include "script/builtins_base.h"

namespace script {

// The computations, in the written order of their floating operations.
double EL_Factorial(double n);  // stops once the product is infinite
double EL_TimeToMinutes(double time);
double EL_MinutesToTime(double minutes);
double EL_DayOfWeek(double date);  // 0 Sunday .. 6 Saturday; 0 when the date cannot be normalised
double EL_ElDate(double month, double day, double year);
double EL_LastDayOfMonth(double month);
// 1 Sunday .. 7 Saturday; -1 for an invalid date.
int EL_WeekDay(const OleDateTime& date);

// The names of this family in registration order, and a word by name (null
// for a name that is not one of them).
bool EL_IsNumericBuiltin(std::string_view name);
std::unique_ptr<EL_Word> EL_MakeNumericBuiltin(std::string_view name);

}  // namespace script
