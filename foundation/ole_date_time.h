#pragma once
// The date-time value of records, caches and settings: days since
// 1899-12-30 00:00 as a double (the fraction is the time of day), with a
// validity status. Before that day the whole part counts days back while the
// fraction still counts the time forwards (-1.25 is 1899-12-29 06:00).
// Valid years are 100 to 9999.
#include <string>

class OleDateTime {
 public:
  enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

  OleDateTime() = default;  // valid, 1899-12-30 00:00:00
  explicit OleDateTime(double days) : m_dt(days) {}
  // Invalid when a part is out of range (month 13, 30 February, hour 24...).
  OleDateTime(int year, int month, int day, int hour, int minute, int second);

  // The local date and time, to the second.
  static OleDateTime GetCurrentTime();

  // Sets the value from its parts; returns 0 when they form a valid date, 1
  // (and leaves the value invalid) when not.
  int SetDateTime(int year, int month, int day, int hour, int minute, int second);

  DateTimeStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeStatus status) { m_status = status; }
  double GetDays() const { return m_dt; }

  // The parts of a valid value; -1 when the value is not valid.
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;

  // The value as text: %Y, %m, %d, %H, %M, %S (zero-padded numbers) and %%
  // are replaced, every other character is copied. An invalid value (or one
  // outside the valid years) gives "Invalid DateTime", a null one "".
  std::string Format(const char* format) const;

  // Equal status and, for valid values, equal days (as COleDateTime
  // compares).
  bool operator==(const OleDateTime& other) const {
    return m_status == other.m_status && (m_status != valid || m_dt == other.m_dt);
  }

 private:
  struct Parts {
    int year, month, day, hour, minute, second;
  };
  bool Split(Parts& parts) const;
  int Part(int Parts::*part) const;

  double m_dt = 0;
  DateTimeStatus m_status = valid;
};
