// grid: the program's table grid with its stripes, pens, bold columns,
// totals row, sort and font sizes, filled from a TSV file or made up.
#include <QFile>
#include <QFrame>
#include <cstdio>
#include <cstdlib>

#include "shell/ui/marlo_grid_ctrl.h"
#include "tools/corvant-uiprobe/uiprobe.h"

namespace uiprobe {
namespace {

using platform::gdi::COLORREF;

// Fills a table grid from a TSV file or with made-up cells, applies the look and sorting the
// options ask for, and presents it. RunGrid() needs the cells in place first, as the fixed row,
// the sort and the natural size depend on them. The dump callback reads the live grid during
// Present(), and the cell pixels are sampled afterwards from one rendered image. In LoadTsv() the
// widest line sets the column count, and shorter lines leave their last cells unset.
bool LoadTsv(const std::string& path, CMarloGridCtrl& grid) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return false;
  QList<QStringList> rows;
  int cols = 0;
  for (QString line : QString::fromUtf8(file.readAll()).split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    // Blank lines are dropped, so the newline at the end of a file adds no row.
    if (line.isEmpty()) continue;
    rows.push_back(line.split('\t'));
    cols = std::max(cols, static_cast<int>(rows.back().size()));
  }
  grid.SetColumnCount(cols);
  grid.SetRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < rows[r].size(); ++c) grid.SetItemText(r, c, rows[r][c].toStdString());
  return true;
}

// Row 0 gets letters as headers, and each cell below holds its row number: 3 rows by 2 columns
// give A B, 1 1, 2 2. Letters wrap after Z, so column 26 is A again.
void MakeUp(int rows, int cols, CMarloGridCtrl& grid) {
  grid.SetColumnCount(cols);
  grid.SetRowCount(rows);
  for (int c = 0; c < cols; ++c) {
    grid.SetItemText(0, c, std::string(1, static_cast<char>('A' + c % 26)));
    for (int r = 1; r < rows; ++r) grid.SetItemText(r, c, std::to_string(r));
  }
}

int RunGrid(Session& session) {
  const Args& args = session.args();
  CMarloGridCtrl grid;
  grid.setFrameShape(QFrame::NoFrame);
  const std::string tsv = Option(args, "--tsv");
  if (!tsv.empty()) {
    if (!LoadTsv(tsv, grid)) return UsageError("grid", "cannot read " + tsv);
  } else {
    const long long rows = IntOption(args, "--rows", 5), cols = IntOption(args, "--cols", 3);
    // Tested as long long, before the casts to int below could cut off a large value.
    if (rows < 1 || cols < 1 || rows > 100000 || cols > 1000) return UsageError("grid", "--rows and --cols want 1 or more");
    MakeUp(static_cast<int>(rows), static_cast<int>(cols), grid);
  }
  // The first row is the header; an empty file leaves no row to fix.
  if (grid.GetRowCount() > 0) grid.SetFixedRowCount(1);
  // Presence is tested on the option's text because 0 is itself a colour, black, and can't stand
  // for "not given".
  if (!Option(args, "--stripes").empty()) grid.SetStripeColor(ColorOption(args, "--stripes", 0));
  if (!Option(args, "--row-pen").empty()) grid.SetRowLinePen(ColorOption(args, "--row-pen", 0));
  if (!Option(args, "--col-pen").empty()) grid.SetColumnLinePen(ColorOption(args, "--col-pen", 0));
  grid.SetTotalsRow(HasFlag(args, "--totals"));
  // Walks the arguments itself because --bold may be repeated; the bound keeps args[i + 1] in
  // range.
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--bold") grid.SetBoldColumn(std::atoi(args[i + 1].c_str()));
  if (!Option(args, "--font-size").empty()) {
    const long long size = IntOption(args, "--font-size", 2);
    if (size < 0 || size > 5) return UsageError("grid", "--font-size wants 0 to 5");
    grid.ApplyFontSize(static_cast<int>(size));
  }
  const std::string sort = Option(args, "--sort");
  if (!sort.empty()) {
    const int col = std::atoi(sort.c_str());
    // For "3:desc" the size is 6 and the last five characters match, so the order is descending,
    // while atoi stops at the colon and gives column 3.
    const bool descending = sort.size() > 5 && sort.compare(sort.size() - 5, 5, ":desc") == 0;
    grid.SetSortColumn(col, !descending);
    // A false return is taken for a missing column only with more than three rows; smaller grids
    // go on unsorted.
    if (!grid.SortTextItems(col, !descending) && grid.GetRowCount() > 3)
      return UsageError("grid", "no column " + sort);
  }
  // Measured after the fonts and texts are set, so that without a size option the whole table
  // fits.
  const QSize natural(grid.GetVirtualWidth(), grid.GetVirtualHeight());
  if (!session.options().size.isValid()) grid.resize(natural);
  session.SetDumper([&grid](QWidget*) {
    for (int r = 0; r < grid.GetRowCount(); ++r)
      for (int c = 0; c < grid.GetColumnCount(); ++c) {
        const COLORREF fg = grid.GetItemFgColour(r, c);
        // Fixed rows have a background of their own; the others take the colour worked out per
        // cell.
        const COLORREF bg = r < grid.GetFixedRowCount() ? grid.GetFixedBkColor() : grid.CellBackground(r, c, false);
        // CLR_DEFAULT is a marker and not a colour, so it is printed as white for the background
        // and black for the text.
        std::printf("%d %d %s 0x%06X 0x%06X\n", r, c, std::string(grid.GetItemText(r, c)).c_str(),
                    bg == platform::grid::CLR_DEFAULT ? 0xFFFFFFu : bg,
                    fg == platform::grid::CLR_DEFAULT ? 0u : fg);
      }
    std::printf("widths");
    for (int c = 0; c < grid.GetColumnCount(); ++c) std::printf(" %d", grid.GetColumnWidth(c));
    std::printf("\n");
  });
  const int rc = session.Present(&grid);
  if (rc != 0) return rc;
  const QImage image = grid.RenderImage();
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != "--cell-pixel") continue;
    QPoint cell;
    platform::gdi::RECT rect;
    if (!ParsePoint(args[i + 1], cell) || !grid.GetCellRect(cell.x(), cell.y(), rect))
      return UsageError("grid", "--cell-pixel wants R,C of a cell, not " + args[i + 1]);
    const QPoint centre((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    // A cell can exist and still have its centre beyond the picture; that is reported and the next
    // cell is tried.
    if (!image.rect().contains(centre)) {
      std::printf("%d,%d outside\n", cell.x(), cell.y());
      continue;
    }
    const QColor c = image.pixelColor(centre);
    std::printf("%d,%d %d,%d,%d\n", cell.x(), cell.y(), c.red(), c.green(), c.blue());
  }
  return 0;
}

}  // namespace

UIPROBE_NOUN("grid",
             "[--tsv FILE | --rows N --cols N] [--stripes C] [--row-pen C] [--col-pen C] [--totals] [--bold COL]...\n"
             "[--sort COL[:desc]] [--font-size 0-5] [--cell-pixel R,C]...   (--dump: R C TEXT BG FG per cell, then the widths)",
             RunGrid);

}  // namespace uiprobe
