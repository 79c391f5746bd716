#pragma once
// A date-time as text to the millisecond, for logs and harness dumps that
// compare times closer than a second.
#include <string>

#include "foundation/ole_date_time.h"

// "YYYY-MM-DD HH:MM:SS.mmm", rounded to the millisecond; "" for a time that
// is not valid or lies before 1899-12-30.
std::string TimeWithMilliseconds(const OleDateTime& time);
