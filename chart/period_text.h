#pragma once
// The texts of a chart period (minutes; 0 ticks): the long one of the
// chart's caption ("1 МИН", "ЧАС", "4 ЧАСА", "ДЕНЬ", ...) and the short one
// of export file names ("1M", "1H", "1D", ...); both empty for a period
// that is not one of the chart periods.
#include <string>

std::string Gpp_PeriodLongText(int period);
std::string Gpp_PeriodShortText(int period);
