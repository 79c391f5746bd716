/*
 * Checks the conversion between calendar parts and a day count held as a double, in both
 * directions. One table of cases serves both: the parts must give the days, and the days must give
 * the parts back. The other tests cover rounding, refused parts and formatting, including what
 * Format returns for a date that is not valid.
 */
#include "foundation/ole_date_time.h"

#include <gtest/gtest.h>

namespace {

struct DateCase {
  int y, mo, d, h, mi, s;
  double days;
};

TEST(OleDateTime, DaysSince18991230) {
  // Before day zero the fraction still counts forward in the day while its sign follows the day:
  // 6:00 on 1899-12-29 is day -1 and a quarter, written -1.25, not -0.75.
  const DateCase cases[] = {
      {1899, 12, 30, 0, 0, 0, 0.0},       {1900, 1, 1, 0, 0, 0, 2.0},
      {2000, 1, 1, 0, 0, 0, 36526.0},     {2009, 1, 5, 12, 0, 0, 39818.5},
      {1899, 12, 29, 6, 0, 0, -1.25},     {100, 1, 1, 0, 0, 0, -657434.0},
      {9999, 12, 31, 0, 0, 0, 2958465.0}, {2024, 2, 29, 18, 0, 0, 45351.75},
  };
  for (const auto& c : cases) {
    const OleDateTime t(c.y, c.mo, c.d, c.h, c.mi, c.s);
    ASSERT_EQ(t.GetStatus(), OleDateTime::valid) << c.y;
    EXPECT_DOUBLE_EQ(t.GetDays(), c.days) << c.y << "-" << c.mo << "-" << c.d;
    const OleDateTime back(c.days);
    EXPECT_EQ(back.GetYear(), c.y);
    EXPECT_EQ(back.GetMonth(), c.mo);
    EXPECT_EQ(back.GetDay(), c.d);
    EXPECT_EQ(back.GetHour(), c.h);
  }
}

TEST(OleDateTime, SecondsSurviveTheDouble) {
  const OleDateTime t(2009, 1, 5, 23, 59, 59);
  // 86399/86400 has no exact double, so cutting off instead of rounding could yield second 58.
  EXPECT_EQ(t.GetHour(), 23);
  EXPECT_EQ(t.GetMinute(), 59);
  EXPECT_EQ(t.GetSecond(), 59);
  EXPECT_EQ(OleDateTime(2009, 1, 5, 12, 30, 15).GetSecond(), 15);
}

TEST(OleDateTime, OutOfRangePartsAreInvalid) {
  // Values just outside each range: 2009 has no 29 February, hour 24 and second 60 are refused,
  // and year 99 lies just below the accepted year 100.
  const int bad[][6] = {{2009, 0, 5, 0, 0, 0},  {2009, 13, 5, 0, 0, 0}, {2009, 2, 29, 0, 0, 0},
                        {2009, 1, 0, 0, 0, 0},  {2009, 1, 5, 24, 0, 0}, {2009, 1, 5, 0, 60, 0},
                        {2009, 1, 5, 0, 0, 60}, {99, 1, 1, 0, 0, 0},    {0, 0, 0, 0, 0, 0}};
  for (const auto& b : bad) {
    const OleDateTime t(b[0], b[1], b[2], b[3], b[4], b[5]);
    EXPECT_EQ(t.GetStatus(), OleDateTime::invalid) << b[0] << "-" << b[1] << "-" << b[2];
    EXPECT_EQ(t.GetYear(), -1);
    EXPECT_EQ(t.GetSecond(), -1);
  }
}

TEST(OleDateTime, FormatsItsParts) {
  const OleDateTime t(2009, 1, 5, 14, 3, 7);
  EXPECT_EQ(t.Format("%Y-%m-%d %H:%M:%S"), "2009-01-05 14:03:07");
  EXPECT_EQ(t.Format("%Y%m%d"), "20090105");
  // "%%" gives one percent sign; an unknown code and a lone final "%" are copied as they stand.
  EXPECT_EQ(t.Format("100%% %q %"), "100% %q %");
  // The year is not padded to four digits, while month and day are padded to two.
  EXPECT_EQ(OleDateTime(100, 2, 3, 0, 0, 0).Format("%Y/%m/%d"), "100/02/03");
  EXPECT_EQ(OleDateTime(9999, 12, 31, 23, 59, 59).Format("%Y-%m-%d %H:%M:%S"), "9999-12-31 23:59:59");
  EXPECT_EQ(OleDateTime(2026, 10, 9, 0, 0, 0).Format("%H:%M:%S|%d.%m"), "00:00:00|09.10");
  EXPECT_EQ(OleDateTime(2009, 2, 30, 0, 0, 0).Format("%Y"), "Invalid DateTime");
  EXPECT_EQ(OleDateTime(1e12).Format("%Y"), "Invalid DateTime");  // valid status, outside the years
  OleDateTime null;
  null.SetStatus(OleDateTime::null);
  // A null date formats as empty text, unlike an invalid one.
  EXPECT_EQ(null.Format("%Y"), "");
}

}  // namespace
