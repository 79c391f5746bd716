/*
 * Gives period arithmetic a nonzero step: 240 yields 14400, an unlisted value 1.
 */
#include "chart/bars/bar_periods.h"

std::int32_t Gpp_PeriodSeconds(std::int32_t minutes) {
  switch (minutes) {
    case 1:
    case 5:
    case 15:
    case 30:
    case 60:
    case 240:
    case 1440:
      return minutes * 60;
    default:
      return 1;
  }
}
