/*
 * Turns a chart period in minutes into text, the long form with words from the string resources
 * and the short one with fixed letters; both switches list the same periods, so a new one has to
 * go into each.
 */
#include "chart/period_text.h"

#include "foundation/localized_text.h"
#include "resources/string_ids.h"

namespace {

std::string Res(unsigned id) { return RuResString(id).GetText(); }

}  // namespace

std::string Gpp_PeriodLongText(int period) {
  switch (period) {
    case 0: return Res(IDS_PERIOD_TICK);
    case 1:
    case 5:
    case 15:
    case 30: return std::to_string(period) + " " + Res(IDS_PERIOD_MIN);
    case 60: return Res(IDS_PERIOD_HOUR);
    case 240: return "4 " + Res(IDS_PERIOD_HOURS);
    case 1440: return Res(IDS_PERIOD_DAY);
    default: return {};
  }
}

std::string Gpp_PeriodShortText(int period) {
  switch (period) {
    case 0: return "T";
    case 1:
    case 5:
    case 15:
    case 30: return std::to_string(period) + "M";
    case 60: return "1H";
    case 240: return "4H";
    case 1440: return "1D";
    default: return {};
  }
}
