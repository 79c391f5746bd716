// The table grid: an offscreen paint of a 40 x 12 grid (anchor: plain
// QPainter drawing the same rectangles and texts), the typed comparison of
// cell texts, and a 10 000-row sort.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/qt/qt_dc.h"
#include "shell/core/cell_compare.h"
#include "shell/ui/marlo_grid_ctrl.h"

namespace {

// Does nothing once a QApplication exists, so each benchmark can call it first. The arguments are
// static because QApplication keeps references to them for as long as it lives, and the object is
// never deleted.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "corvant-bench-grid";
  static char* argv[] = {name, nullptr};
  if (!qApp) {
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first; a
    // value already in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
}

constexpr int kRows = 40, kCols = 12;

// The column modulo 4 picks the kind of text: word, decimal number, date or time. Row 1 gives
// "1037.25" in column 1, "11/03/08" in column 2 and "12:11:00" in column 3.
std::string CellText(int r, int c) {
  switch (c % 4) {
    case 0: return "EURUSD";
    case 1: return std::to_string(1000 + r * 37) + ".25";
    case 2: return std::to_string(10 + r % 20) + "/0" + std::to_string(1 + c % 9) + "/08";
    default: return "12:" + std::to_string(10 + r % 50) + ":00";
  }
}

void FillGrid(CMarloGridCtrl& grid, int rows) {
  grid.SetColumnCount(kCols);
  // One row more than the data, as row 0 holds the headings and the data fills rows 1 to `rows`.
  grid.SetRowCount(rows + 1);
  grid.SetFixedRowCount(1);
  for (int c = 0; c < kCols; ++c) {
    grid.SetItemText(0, c, "Column " + std::to_string(c));
    grid.SetColumnWidth(c, 70);
    for (int r = 1; r <= rows; ++r) grid.SetItemText(r, c, CellText(r, c));
  }
}

void BM_GridPaint40x12(benchmark::State& state) {
  EnsureApp();
  CMarloGridCtrl grid;
  grid.setFrameShape(QFrame::NoFrame);
  // 39 data rows and the heading row make the 40 rows that the anchor draws too.
  FillGrid(grid, kRows - 1);
  grid.SetStripeColor(0xF0F0F0);
  grid.SetRowLinePen(0xC0C0C0);
  grid.SetColumnLinePen(0xC0C0C0);
  grid.resize(grid.GetVirtualWidth(), grid.GetVirtualHeight());
  platform::gdi::QImageDc dc(grid.GetVirtualWidth(), grid.GetVirtualHeight());
  for (auto _ : state) {
    grid.PaintTo(dc);
    benchmark::DoNotOptimize(dc.image().constBits());
  }
}
BENCHMARK(BM_GridPaint40x12)->Unit(benchmark::kMicrosecond);

// The anchor: the same cells as rectangles, lines and texts straight on QPainter.
void BM_QPainterAnchor40x12(benchmark::State& state) {
  EnsureApp();
  const int w = 70, h = 15;
  QImage image(kCols * w, kRows * h, QImage::Format_RGB32);
  QFont font("Verdana");
  font.setPixelSize(9);
  font.setStyleStrategy(QFont::NoAntialias);
  // Built ahead of the timed loop, row by row, so that only drawing is measured; row 2, column 3
  // is at 2 * 12 + 3 = 27.
  std::vector<QString> texts;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) texts.push_back(QString::fromStdString(CellText(r, c)));
  for (auto _ : state) {
    QPainter p(&image);
    p.setFont(font);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const QRect cell(c * w, r * h, w, h);
        p.fillRect(cell, r % 2 ? QColor(240, 240, 240) : Qt::white);
        p.setPen(QColor(192, 192, 192));
        // QRect's right() is left + width - 1, so the line stays inside its own cell: x = 69 for
        // the first column.
        p.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
        p.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
        p.setPen(Qt::black);
        p.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, texts[static_cast<std::size_t>(r * kCols + c)]);
      }
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_QPainterAnchor40x12)->Unit(benchmark::kMicrosecond);

void BM_CompareCellText(benchmark::State& state) {
  std::vector<std::string> texts;
  // A fixed seed repeats the same sequence of numbers in every run.
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) texts.push_back(CellText(static_cast<int>(random() % 500), static_cast<int>(random() % 4)));
  std::size_t i = 0;
  for (auto _ : state) {
    // Both indexes wrap, so the last text is compared with the first.
    benchmark::DoNotOptimize(shell::CompareCellText(texts[i % texts.size()], texts[(i + 1) % texts.size()]));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompareCellText);

void BM_GridSort10000(benchmark::State& state) {
  EnsureApp();
  CMarloGridCtrl grid;
  const int rows = 10000;
  FillGrid(grid, rows);
  std::mt19937 random(11);
  for (auto _ : state) {
    // The sort leaves the column in order, so it is refilled with new random numbers off the
    // clock; otherwise later iterations would sort sorted rows.
    state.PauseTiming();
    for (int r = 1; r <= rows; ++r) grid.SetItemText(r, 1, std::to_string(random() % 1000000) + ".5");
    state.ResumeTiming();
    grid.SortTextItems(1, true);
  }
}
BENCHMARK(BM_GridSort10000)->Unit(benchmark::kMillisecond);

}  // namespace
