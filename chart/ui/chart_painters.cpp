/*
 * Fills the chart's content area according to its state: the graph itself, a loading notice or the
 * progress of a strategy optimisation. The two notices build their text anew at each paint, so a
 * repaint is enough to show fresh numbers. For an optimisation, reset() starts the count and the
 * clock, progress() updates them, and a double click offers to stop the run through the view.
 */
#include "chart/ui/chart_painters.h"

#include <QApplication>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "chart/ui/chart_view.h"
#include "data/client_data.h"
#include "foundation/localized_text.h"

// The size is in pixels, so the captions do not grow with the screen's font resolution.
QFont Gpp_ChartCaptionFont() {
  QFont font("Verdana");
  font.setPixelSize(11);
  font.setWeight(QFont::DemiBold);
  return font;
}

bool Gpp_ChartPainter::onDoubleClick(int x, int y) { return m_view.GraphDoubleClick(x, y); }

void Gpp_GraphPainter::paint(QPainter& painter) { m_view.PaintGraph(painter); }

std::string Gpp_LoadingPainter::text() const {
  std::string text = LocalizedText("Загрузка...", "Loading...");
  // A chart that names no instrument opens on the list's first: without a
  // list it would wait with no word of why.
  if (m_view.AwaitsInstrumentList())
    return text + "\n" +
           (ClientData::instance().Instruments().Awaited()
                ? LocalizedText("Список инструментов не получен от сервера; он запрашивается снова. График "
                                "откроется, когда список придёт.",
                                "The instrument list was not received from the server; it is being asked for "
                                "again. The chart opens once the list comes.")
                : LocalizedText("Списка инструментов нет: он не получен от сервера и не сохранён. Графику "
                                "нечего показать.",
                                "There is no instrument list: none was received from the server or saved. The "
                                "chart has nothing to show."));
  // Only a historical load shows its size, in whole kilobytes rounded down: 2560 bytes read "2
  // kB". It follows the first words on the same line, and the status starts a new one.
  if (m_view.Params().m_isHistorical) {
    char more[64];
    std::snprintf(more, sizeof more, "%lld kB\n", m_bytes / 1024);
    text += more;
    text += m_status;
  }
  return text;
}

void Gpp_LoadingPainter::paint(QPainter& painter) {
  const QRect area = m_view.GetContentRect();
  // Covers whatever was drawn in the area before, since the text alone would be painted over it.
  painter.fillRect(area, Qt::white);
  painter.setFont(Gpp_ChartCaptionFont());
  painter.setPen(Qt::black);
  painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text()));
}

bool Gpp_OptimizationPainter::acceptsMouse() const {
  // The chart waits for the optimiser: the mouse says so.
  m_view.setCursor(Gpp_ChartView::kCursorWait);
  return false;
}

void Gpp_OptimizationPainter::reset(int total) {
  m_done = 0;
  m_total = total;
  m_bestProfit = 0;
  m_stopped = false;
  // Both times start equal, so no time has passed until the first report.
  m_start = m_lastProgress = static_cast<long long>(std::time(nullptr));
}

void Gpp_OptimizationPainter::progress(int done, double bestProfit) {
  m_done = done;
  m_bestProfit = bestProfit;
  // The time is taken at the report and not at the paint, so the estimate does not drift when the
  // chart is repainted between reports.
  m_lastProgress = static_cast<long long>(std::time(nullptr));
}

std::string Gpp_OptimizationPainter::text() const {
  std::string text = LocalizedText("Идет оптимизация стратегии...", "Strategy is beeing optimized...");
  // Once stopped, counts and estimate are left out.
  if (m_stopped) return text + LocalizedText("Остановлена", "Stopped");
  char line[256];
  std::snprintf(line, sizeof line, "%s %d %s %d. %s = %.2f USD", LocalizedText("\nВыполнено", "\nDone").c_str(), m_done,
                LocalizedText("из", "of").c_str(), m_total,
                LocalizedText("Максимальная текущая прибыль", "Max current profit").c_str(), m_bestProfit);
  text += line;
  // Before the first report there is no pace to judge by, and the division below would be by zero.
  if (m_done > 0) {
    const double minutes = static_cast<double>(m_lastProgress - m_start) / 60.0;
    // Assumes the remaining passes take as long as the average so far, rounded up: 10 of 40 done
    // in 300 seconds is 5 minutes, so 5 / 10 * 30 gives 15.
    std::snprintf(line, sizeof line, "\n%s = %.0f", LocalizedText("Осталось минут", "Min to go").c_str(),
                  std::ceil(minutes / m_done * (m_total - m_done)));
    text += line;
  }
  return text;
}

void Gpp_OptimizationPainter::paint(QPainter& painter) {
  const QRect area = m_view.GetContentRect();
  painter.fillRect(area, Qt::black);
  painter.setFont(Gpp_ChartCaptionFont());
  painter.setPen(Qt::white);
  painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text()));
}

// Returns true whatever the answer. After a stop the question is not asked again.
bool Gpp_OptimizationPainter::onDoubleClick(int, int) {
  if (m_stopped) return true;
  if (m_view.askYesNo(LocalizedText("Оптимизация стратегии", "Strategy optimization"),
                      LocalizedText("Остановить оптимизацию?", "Stop otimization?"))) {
    // Set before the view is told, so a repaint during that call already reads as stopped.
    m_stopped = true;
    m_view.StopOptimisation();
  }
  return true;
}
