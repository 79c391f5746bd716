#include "chart/ui/chart_painters.h"

#include <cstdio>

#include "chart/ui/chart_view.h"
#include "foundation/localized_text.h"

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
  painter.fillRect(area, Qt::white);
  painter.setFont(Gpp_ChartCaptionFont());
  painter.setPen(Qt::black);
  painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text()));
}
