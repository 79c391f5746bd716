/*
 * Evaluates the script's arithmetic, date and list words. One table maps each name to an Op, and
 * both the name test and the factory consult it, so they agree on which names exist. The factory
 * gives IFF a class of its own, while the other names share one class that switches on its Op. An
 * evaluation reads the arguments it needs through EL_BuiltinWord, passing on the caller's offset
 * and index list, and computes the result in place or through the free functions.
 */
#include "script/builtins_numeric.h"

#include <cmath>
#include <ctime>
#include <map>
#include <string>

#include "script/el_numeric.h"

namespace script {

// Multiplies downwards from the integer portion, so 4 gives 4 * 3 * 2 * 1 = 24. Zero and negative
// input skip the loop and give 1. From 171 on the product exceeds the range of a double and the
// result is infinity.
double EL_Factorial(double n) {
  double k = EL_IntPortion(n);
  double result = 1;
  // k - 1 == k for huge k, so the loop ends on an infinite product instead.
  while (k > 0 && !std::isinf(result)) {
    result = result * k;
    k = k - 1;
  }
  return result;
}

// Takes a time written as HHMM: 1430 splits into 14 and 0.30, giving 30 + 14 * 60 = 870.
double EL_TimeToMinutes(double time) {
  const double h = EL_IntPortion(time * 0.01);
  const double m = EL_FracPortion(time * 0.01) * 100;
  // The fraction of time * 0.01 is inexact in binary, so without the rounding the minutes could
  // miss a whole number by a tiny amount.
  return EL_RoundTo(m + h * 60, 0);
}

// The inverse of EL_TimeToMinutes: 870 gives 14 hours and 30 minutes left over, so 1430. Hours are
// not wrapped at 24, so 1500 minutes give 2500.
double EL_MinutesToTime(double minutes) {
  const double h = EL_IntPortion(minutes / 60);
  return EL_RoundTo(h * 100 + (minutes - h * 60), 0);
}

double EL_DayOfWeek(double date) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0. The year goes in as EL_DateToYear returns
  // it, and only the month is shifted.
  t.tm_year = EL_ToInt(EL_DateToYear(date));
  t.tm_mon = EL_ToInt(EL_DateToMonth(date)) - 1;
  t.tm_mday = EL_ToInt(EL_DateToDay(date));
  t.tm_isdst = 0;
  std::tm work = t;
  // mktime works out tm_wday from the other fields and may rewrite them, hence the working copy.
  if (std::mktime(&work) == static_cast<std::time_t>(-1)) return 0;
  return work.tm_wday;
}

double EL_ElDate(double month, double day, double year) {
  if (year < 1900) return -1;
  // The products are formed in double, so a large year cannot overflow an int.
  return static_cast<double>(EL_ToInt(year)) * 10000 + static_cast<double>(EL_ToInt(month)) * 100 + EL_ToInt(day);
}

// No year is passed, so February has 28 days in leap years too. A number outside 1 to 12 gives 0.
double EL_LastDayOfMonth(double month) {
  switch (EL_ToInt(month)) {
    case 2: return 28;
    case 4: case 6: case 9: case 11: return 30;
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    default: return 0;
  }
}

int EL_WeekDay(const OleDateTime& date) {
  if (date.GetStatus() != OleDateTime::valid) return -1;
  // Day 0 of the date count (30 December 1899) was a Saturday.
  const long long day = static_cast<long long>(std::floor(date.GetDays()));
  // The remainder of a negative number is negative in C++, so 7 is added and the remainder taken
  // again. Day 0 gives 6, returned as 7 for Saturday; day -8 gives -2, then 5, returned as 6 for
  // Friday.
  const long long w = ((day + 6) % 7 + 7) % 7;
  return static_cast<int>(w) + 1;
}

namespace {

// A new operation needs a name in Ops() and a case in NumericBuiltin::GetNumber; without the case
// it evaluates to 0.
enum class Op {
  Iff, AbsValue, Factorial, AbsoluteBreadth, SquareRoot, Square, Log, Sine, Cosine, ArcTangent, Round,
  IntPortion, FracPortion, Floor, Ceiling, Mod, TimeToMinutes, MinutesToTime, Power, ExpValue, Year, Month,
  DayOfMonth, DayOfWeek, DateToJulian, JulianToDate, ElDate, LastDayOfMonth, Sess1StartTime, MinList, MaxList,
};

const std::map<std::string, Op, std::less<>>& Ops() {
  // The transparent std::less<> lets find and count take a string_view without building a string.
  // Keys are matched exactly, in upper case.
  static const std::map<std::string, Op, std::less<>> ops = {
      {"IFF", Op::Iff}, {"ABSVALUE", Op::AbsValue}, {"FACTORIAL", Op::Factorial},
      {"ABSOLUTEBREADTH", Op::AbsoluteBreadth}, {"SQUAREROOT", Op::SquareRoot}, {"SQUARE", Op::Square},
      {"LOG", Op::Log}, {"SINE", Op::Sine}, {"COSINE", Op::Cosine}, {"ARCTANGENT", Op::ArcTangent},
      {"ROUND", Op::Round}, {"INTPORTION", Op::IntPortion}, {"FRACPORTION", Op::FracPortion},
      {"FLOOR", Op::Floor}, {"CEILING", Op::Ceiling}, {"MOD", Op::Mod}, {"TIMETOMINUTES", Op::TimeToMinutes},
      {"MINUTESTOTIME", Op::MinutesToTime}, {"POWER", Op::Power}, {"POW", Op::Power},
      {"EXPVALUE", Op::ExpValue}, {"YEAR", Op::Year}, {"MONTH", Op::Month}, {"DAYOFMONTH", Op::DayOfMonth},
      {"DAYOFWEEK", Op::DayOfWeek}, {"DATETOJULIAN", Op::DateToJulian}, {"JULIANTODATE", Op::JulianToDate},
      {"ELDATE", Op::ElDate}, {"LASTDAYOFMONTH", Op::LastDayOfMonth}, {"SESS1STARTTIME", Op::Sess1StartTime},
      {"MINLIST", Op::MinList}, {"MAXLIST", Op::MaxList},
  };
  return ops;
}

// IFF is the one numeric built-in inside most bar expressions: a word of its
// own, read without the others' dispatch.
class IffWord : public EL_BuiltinWord {
 public:
  IffWord() : EL_BuiltinWord("IFF") { m_iff = true; }
  // Only the chosen branch is read, so the other one can neither throw nor cost time. A series
  // built-in skipped this way computes its missed bars when it is next read.
  double GetNumber(EL_RunState& s, int n, EL_IndexList* ix) override {
    return ArgBool(s, 0, n, ix) ? ArgNumber(s, 1, n, ix) : ArgNumber(s, 2, n, ix);
  }
};

class NumericBuiltin : public EL_BuiltinWord {
 public:
  NumericBuiltin(std::string_view name, Op op) : EL_BuiltinWord(name), m_op(op) {}

  double GetNumber(EL_RunState& s, int n, EL_IndexList* ix) override {
    // x: argument 0 read with the caller's offset and index list.
    auto x = [&](int i) { return ArgNumber(s, i, n, ix); };
    // Where a case reads several arguments into locals, these fix the order of the reads, which
    // C++ leaves open within one expression. The order matters because a read can throw or store a
    // series value.
    switch (m_op) {
      case Op::Iff: return ArgBool(s, 0, n, ix) ? x(1) : x(2);  // IffWord
      case Op::AbsValue:
        CheckArgCount(1, "AbsValue");
        return std::fabs(x(0));
      case Op::Factorial:
        CheckArgCount(1, "Factorial");
        return EL_Factorial(x(0));
      case Op::AbsoluteBreadth: {
        CheckArgCount(2, "AbsoluteBreadth");
        const double b = x(1);
        const double a = x(0);
        return std::fabs(a - b);
      }
      case Op::SquareRoot: return std::sqrt(x(0));
      case Op::Square: {
        // Read once, so an expensive argument is not evaluated twice.
        const double v = x(0);
        return v * v;
      }
      case Op::Log: return std::log(x(0));
      case Op::Sine: return std::sin(x(0));
      case Op::Cosine: return std::cos(x(0));
      case Op::ArcTangent: return std::atan(x(0));
      case Op::Round: {
        const int decimals = EL_ToInt(x(1));
        return EL_RoundTo(x(0), decimals);
      }
      case Op::IntPortion: return EL_IntPortion(x(0));
      case Op::FracPortion: return EL_FracPortion(x(0));
      case Op::Floor: return std::floor(x(0));
      case Op::Ceiling: return std::ceil(x(0));
      case Op::Mod: {
        const double a = x(0);
        const double b = x(1);
        // Works on fractions too: 7.5 and 2 give 7.5 - 3 * 2 = 1.5.
        return a - EL_IntPortion(a / b) * b;
      }
      case Op::TimeToMinutes: return EL_TimeToMinutes(x(0));
      case Op::MinutesToTime: return EL_MinutesToTime(x(0));
      case Op::Power: {
        const double e = x(1);
        return std::pow(x(0), e);
      }
      case Op::ExpValue: return std::exp(x(0));
      case Op::Year: return EL_DateToYear(x(0));
      case Op::Month: return EL_DateToMonth(x(0));
      case Op::DayOfMonth: return EL_DateToDay(x(0));
      case Op::DayOfWeek: return EL_DayOfWeek(x(0));
      case Op::DateToJulian: return EL_DateToJulian(x(0));
      case Op::JulianToDate: return EL_JulianToDate(x(0));
      case Op::ElDate: {
        const double year = x(2);
        const double day = x(1);
        const double month = x(0);
        return EL_ElDate(month, day, year);
      }
      case Op::LastDayOfMonth: return EL_LastDayOfMonth(x(0));
      // In EL_WeekDay's numbering 2 is Monday. An invalid date gives -1 there and so 0 here.
      case Op::Sess1StartTime: return EL_WeekDay(s.GetBarDateTime()) == 2 ? 300 : 0;
      case Op::MinList:
      case Op::MaxList: {
        if (ArgCount() == 0) return 0;
        double r = x(0);
        for (int i = 1; i < ArgCount(); ++i) {
          const double v = x(i);
          // The comparison is strict, so a later NaN is passed over, while a NaN in first place
          // stays the result.
          if (m_op == Op::MinList ? v < r : v > r) r = v;
        }
        return r;
      }
    }
    return 0;
  }

 private:
  Op m_op;
};

}  // namespace

bool EL_IsNumericBuiltin(std::string_view name) { return Ops().count(name) != 0; }

std::unique_ptr<EL_Word> EL_MakeNumericBuiltin(std::string_view name) {
  const auto it = Ops().find(name);
  if (it == Ops().end()) return nullptr;
  // IFF must be caught before the general class, because only IffWord sets m_iff.
  if (it->second == Op::Iff) return std::make_unique<IffWord>();
  return std::make_unique<NumericBuiltin>(name, it->second);
}

}  // namespace script
