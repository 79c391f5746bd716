#pragma once
// The chart's bars as the text files it exports: the Omega layout and the
// Metastock layout, each a header and one line per bar, every bar line
// starting with "\r\n" and none after the last; and the base of the file
// names they are proposed under.
#include <string>

class Gpp_BarSeries;

// "Date","Time","O","H","L","C","V", then "MM/DD/YYYY,HHMM,O,H,L,C,V" per bar
// (prices "%g", the bar's local time).
std::string Gpp_OmegaText(const Gpp_BarSeries& series);
// "<TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>",
// then "TICKER,PER,YYYYMMDD,HHMMSS,O,H,L,C,V" per bar; PER is the period's
// code ("1" ... "240", "D"), empty for ticks and other periods.
std::string Gpp_MetastockText(const Gpp_BarSeries& series, const std::string& ticker, int period);
// Appends what printf's "%g" prints for the number.
void Gpp_AppendNumber(std::string& out, double value);
// The instrument's name, "_" and the short period text, without any '/' or
// blank: EURUSD_1M.
std::string Gpp_ChartFileBaseName(const std::string& instrument, int period);
