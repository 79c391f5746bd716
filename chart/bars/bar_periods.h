#pragma once
// Chart periods in minutes: 1, 5, 15, 30, 60, 240 and 1440; 0 is a tick
// chart whose bars are single ticks.
#include <cstdint>

// The length of a period in seconds; 1 for any period not listed above
// (ticks included).
std::int32_t Gpp_PeriodSeconds(std::int32_t minutes);
