// corvant-uiprobe gridview: a table view on the grid view base, new or read
// from a View element, its rows from a TSV file, and a data manager whose
// task prints what the view asks of it ("attach", "detach", "refresh").
#include <signal.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "data/data_manager.h"
#include "data/tasks/task_params.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/qt/command_router.h"
#include "shell/ui/grid_view.h"
#include "shell/ui/marlo_grid_ctrl.h"
#include "tools/corvant-uiprobe/uiprobe.h"

namespace {

// Puts a table view on the grid view base together with a real data manager, and prints what
// passes between them. ProbeGridView builds its task key from its parameters and this kind; the
// manager can create a PrintingTask from those parameters, and the task prints each attach, detach
// and refresh. GridView() pumps the manager from a timer, builds the view, fills its rows by hand
// since the task delivers none, and presents it. At the end the view goes first, then the manager
// gets a last pass and is shut down.
constexpr int kProbeKind = 97;

// Flushed at once, so the lines keep their place among other output even when stdout is a pipe.
void Say(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
}

// Reports no data and is not due at any time, so it has no work of its own and only echoes the
// manager's calls.
class PrintingTask : public SchedulerTask {
 public:
  void onAttach(WindowHandle) override { Say("attach"); }
  void onDetach(WindowHandle) override { Say("detach"); }
  // Takes the new views off the waiting list and drops the result, as there is nothing to send
  // them.
  void initNewViews() override { takeNewViews(); }
  void forceRefresh() override {}
  void refresh() override { Say("refresh"); }
  bool hasData() const override { return false; }
  bool execute() override { return true; }
  bool isDue() const override { return false; }
  bool waitResponse(int) override { return false; }
  bool dispatch() override { return true; }
  // Compares the kind alone, so views with different filters still match this one task.
  bool matches(const ViewTaskKey& key) const override { return key.kind() == kProbeKind; }
  std::string name() const override { return "probe table"; }
};

class ProbeParams : public TableParams {
 public:
  SchedulerTask* createTask(platform::ui::WindowHandle) const override { return new PrintingTask; }
  // The copy stays a ProbeParams, so createTask() on it still gives a PrintingTask.
  std::unique_ptr<Npp_TaskParams> clone() const override { return std::make_unique<ProbeParams>(*this); }
};

using Table = std::vector<std::vector<std::string>>;

class ProbeGridView : public CGridView {
 public:
  explicit ProbeGridView(Table table) : m_table(std::move(table)) {
    // Keeps the table from being empty, which SetupColumns() relies on when it takes front() as
    // the header.
    if (m_table.empty()) m_table.push_back({"A", "B", "C"});
  }
  std::string GetTitle() const override { return "Таблица"; }
  int GetViewType() const override { return 6; }
  std::string GetViewName() const override { return "Table_RATES"; }
  ViewTaskKey GetTaskKey() const override { return ViewTaskKey(m_params, kProbeKind); }
  // Points into m_params, so a change made through it shows in the next key GetTaskKey() builds.
  TableFilter* GetTableFilter() override { return &m_params.filter(); }
  void LoadTaskParams(const XML_Parser::Tag& view) override { m_params.readXml(view); }
  void SaveTaskParams(XML_Parser::Writer& writer) override { m_params.writeXml(writer); }
  // Cuts the grid down to its header row; the data rows come from FillRows().
  void SetupColumns() override {
    const auto& header = m_table.front();
    Grid()->SetColumnCount(static_cast<int>(header.size()));
    Grid()->SetRowCount(1);
    Grid()->SetFixedRowCount(1);
    for (std::size_t c = 0; c < header.size(); ++c) Grid()->SetItemText(0, static_cast<int>(c), header[c]);
  }
  // What a data message of a concrete view would bring.
  void FillRows() {
    // Must run after SetupColumns(), which sets the row count back to 1. Table row 0 is the header
    // already in place, so the copy starts at 1.
    Grid()->SetRowCount(static_cast<int>(m_table.size()));
    for (std::size_t r = 1; r < m_table.size(); ++r)
      for (std::size_t c = 0; c < m_table[r].size(); ++c)
        Grid()->SetItemText(static_cast<int>(r), static_cast<int>(c), m_table[r][c]);
  }

 private:
  Table m_table;
  ProbeParams m_params;
};

// Opened in binary, so a carriage return is removed here on every platform. Unlike a skipped line,
// an empty one becomes a row without cells. "a<tab><tab>b" gives three cells with an empty middle
// one, but a tab at the line's end adds no cell.
bool ReadTsv(const std::string& path, Table& table) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::stringstream split(line);
    for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
    table.push_back(std::move(cells));
  }
  return true;
}

// Copied table rows hold tabs and line breaks, which would otherwise split the clipboard line of
// the dump.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

void Dump(ProbeGridView& view) {
  CMarloGridCtrl& grid = *view.Grid();
  std::printf("caption %s\n", view.CaptionText().c_str());
  std::printf("rows %d\n", grid.GetRowCount());
  std::printf("fontsize %d\n", grid.GetFontSizeIndex());
  std::printf("color 0x%06X\n", static_cast<unsigned>(grid.GetTextBkColor()));
  std::printf("sort %d %d\n", grid.GetSortColumn(), grid.GetSortAscending() ? 1 : 0);
  std::printf("widths");
  for (int c = 0; c < grid.GetColumnCount(); ++c) std::printf(" %d", grid.GetColumnWidth(c));
  std::printf("\nimages");
  // Images are read from row 0 only, the header.
  for (int c = 0; c < grid.GetColumnCount(); ++c) std::printf(" %d", grid.GetItemImage(0, c));
  std::printf("\nclipboard \"%s\"\n", Escaped(QApplication::clipboard()->text().toStdString()).c_str());
}

int GridView(uiprobe::Session& session) {
  const auto& args = session.args();
  Table table;
  // Without --tsv the table stays empty, and the view falls back to its A, B, C header.
  if (const auto tsv = uiprobe::Option(args, "--tsv"); !tsv.empty() && !ReadTsv(tsv, table))
    return uiprobe::UsageError("gridview", "cannot read " + tsv);
  const std::string answer = uiprobe::Option(args, "--filter");
  if (!answer.empty() && answer != "ok" && answer != "cancel")
    return uiprobe::UsageError("gridview", "--filter wants ok or cancel");
  // A file that cannot grow is an error to show, not a reason to end.
  signal(SIGXFSZ, SIG_IGN);

  DataManager manager;
  CVelmoraView::SetDataManager(&manager);
  QTimer passes;
  QObject::connect(&passes, &QTimer::timeout, [&manager] { manager.Run(); });
  // A zero interval fires whenever the event loop has handled its pending events, so the manager
  // runs on this thread, between the steps' events.
  passes.start(0);
  CGridView::SetDialogRunner([answer](QDialog& dialog) {
    std::printf("dialog %s\n", dialog.metaObject()->className());
    // The dialog is named but not shown; without --filter the answer counts as ok.
    return answer != "cancel";
  });

  auto* view = new ProbeGridView(std::move(table));
  view->resize(session.Size(QSize(500, 300)));
  if (const auto scr = uiprobe::Option(args, "--scr-view"); !scr.empty()) {
    XML_Parser::Parser parser;
    std::unique_ptr<XML_Parser::Tag> tag(parser.ParseFile(scr));
    if (!tag) return uiprobe::UsageError("gridview", "no View element in " + scr);
    view->LoadXml(*tag);
  } else {
    view->OnInitialUpdate();
  }
  // Done after both ways of starting the view, so that its columns exist by now.
  view->FillRows();
  platform::qt::CommandRouter router;
  router.SetActiveView(view);
  router.BindKey(QKeySequence(Qt::Key_F5), grid_cmd::kRefresh);
  session.SetRouter(&router);
  session.SetDumper([view](QWidget*) { Dump(*view); });
  const int result = session.Present(view);
  if (const auto out = uiprobe::Option(args, "--save"); !out.empty()) {
    XML_Parser::Writer writer;
    if (!writer.Open(out)) return uiprobe::UsageError("gridview", "cannot write " + out);
    view->SaveViewXml(writer);
    writer.Close();
  }
  delete view;
  // The event loop no longer drives the timer here, so this pass lets the manager deal with the
  // view's departure before it shuts down.
  manager.Run();
  manager.Shutdown();
  // The manager is a local, so the static pointer to it must be cleared before it goes out of
  // scope.
  CVelmoraView::SetDataManager(nullptr);
  return result;
}

UIPROBE_NOUN("gridview",
             "gridview [--scr-view FILE] [--tsv FILE] [--filter ok|cancel] [--save OUT]: a table view on the grid "
             "view base (a new one asks for its filter; FILE holds a View element; TSV: header line, then rows); "
             "its data task prints attach, detach, refresh; --dump adds its grid state and the clipboard",
             GridView);

}  // namespace
