// The chart view's services of the terminal's tests, apart from the others:
// the chart's headers are read without Qt's keywords.
#include "chart/ui/chart_view.h"

namespace terminal_test {

void InstallChartServices();
void RemoveChartServices();

namespace {
Gpp_ChartViewServices& Services() {
  static Gpp_ChartViewServices services;
  return services;
}
}  // namespace

void InstallChartServices() {
  RegisterChartView();
  Gpp_ChartViewServices& services = Services();
  services.dataRequest = [](const char*, int) {};
  services.rates = [](int, int) {};
  services.initSheet = [](QWidget*, Npp_ChartParams& params, int&) {
    params.m_instrument = 1;
    params.m_period = 60;
    return true;
  };
  SetChartViewServices(&services);
}

void RemoveChartServices() { SetChartViewServices(nullptr); }

}  // namespace terminal_test
