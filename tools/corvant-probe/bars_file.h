#pragma once
// The probe's reader of bars files: one bar a line, "time,open,high,low,
// close,volume" (volume may be left out), an optional header line starting
// with "time", blank lines skipped. The time is bar time in seconds or a
// local "YYYY-MM-DD[ HH:MM[:SS]]". Times must not go backwards.
#include <string>
#include <vector>

#include "chart/bars/gpp_bar.h"
#include "chart/series/chart_type_settings.h"

namespace probe {

// False with `error` set to "FILE:LINE: why" (or why the file cannot be
// read); `bars` then holds nothing.
bool ReadBarsFile(const std::string& path, std::vector<Gpp_Bar>& bars, std::string& error);

// "A,B,C,D,E": box size, reversal, brick size, Kagi reversal, line count.
bool ParseChartTypeSettings(const std::string& text, Gpp_ChartTypeSettings& settings);

}  // namespace probe
