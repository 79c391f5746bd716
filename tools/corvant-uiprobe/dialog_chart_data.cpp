// corvant-uiprobe dialog chart-data: the chart data page in its sheet over
// new chart parameters; after OK it prints the parameters and refid=N.
#include <cstdio>
#include <sstream>

#include "chart/ui/chart_data_page.h"
#include "data/client_data.h"
#include "data/instrument_list.h"
#include "platform/paths/paths.h"
#include "shell/core/stream_slot_table.h"
#include "tools/corvant-uiprobe/dialog_nouns.h"

namespace uiprobe {
namespace {

std::string DateText(const OleDateTime& date) {
  return date.GetDays() == 0 ? std::string("none") : date.Format("%Y-%m-%d %H:%M");
}

// --taken N,...: those stream numbers are held by another chart of the
// screen; --refid N: the chart's own number.
int RunChartData(Session& session) {
  const Args& a = session.args();
  ClientData::instance().Instruments().LoadXml(platform::paths::ProgramFolder() / "ii.xml");
  StreamSlotTable table;
  static char otherChart;  // stands for another chart of the screen
  std::stringstream taken(Option(a, "--taken"));
  for (std::string n; std::getline(taken, n, ',');)
    if (!n.empty()) table.registerView(std::atoi(n.c_str()), reinterpret_cast<Gpp_ChartView*>(&otherChart));
  Npp_ChartParams params;
  params.m_from = OleDateTime(2009, 1, 10, 12, 0, 0);
  params.m_to = OleDateTime(2009, 1, 11, 12, 0, 0);
  int refid = static_cast<int>(IntOption(a, "--refid", 1));
  auto* sheet = new Gpp_ChartPropertiesSheet("Свойства графика", nullptr);
  sheet->addPage(new Npp_ChartFilterDlg(params, refid, &table, nullptr, sheet), "Данные");
  const int rc = session.Present(sheet);
  if (sheet->result() == QDialog::Accepted) {
    std::printf("instrument=%d period=%d bars=%d historical=%d from=%s to=%s tillnow=%d\nrefid=%d\n",
                params.m_instrument, params.m_period, params.m_barsCount, params.m_isHistorical,
                DateText(params.m_from).c_str(), DateText(params.m_to).c_str(), params.m_isUpTillNow, refid);
  } else {
    std::printf("result=none\n");
  }
  delete sheet;
  return rc;
}

}  // namespace

UIPROBE_DIALOG("chart-data", "[--taken N,...] [--refid N]: the chart data page (instruments from the program folder's "
               "ii.xml); after OK prints the parameters and refid=N, else result=none",
               RunChartData);

}  // namespace uiprobe
