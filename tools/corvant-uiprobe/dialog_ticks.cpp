// corvant-uiprobe dialog ticks: the tick data dialog over the bars of a
// file, as the tick picker opens it; --clipboard FILE writes what the
// clipboard holds at the end to FILE.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "chart/data_source.h"
#include "chart/system_lines.h"
#include "chart/ui/tick_data_dialog.h"
#include "data/client_data.h"
#include "data/instrument_list.h"
#include "platform/paths/paths.h"
#include "tools/corvant-probe/bars_file.h"
#include "tools/corvant-uiprobe/dialog_nouns.h"

namespace uiprobe {
namespace {

int RunTicks(Session& session) {
  const Args& a = session.args();
  ClientData::instance().Instruments().LoadXml(platform::paths::ProgramFolder() / "ii.xml");
  std::vector<Gpp_Bar> bars;
  std::string error;
  if (!probe::ReadBarsFile(Option(a, "--feed"), bars, error)) return UsageError("dialog", error);
  const int period = static_cast<int>(IntOption(a, "--period", 1));
  Gpp_VectorBarSeries series(period, std::move(bars));
  Gpp_TickPickerData data(series, nullptr, static_cast<std::int32_t>(IntOption(a, "--instrument", 1)));
  // --edit "T1;T2;...": what the edit dialog is given before its OK.
  std::vector<std::string> edits;
  std::stringstream list(Option(a, "--edit"));
  for (std::string t; std::getline(list, t, ';');) edits.push_back(t);
  const bool editScripted = !Option(a, "--edit").empty();
  SetTickDialogRunners(nullptr, [&](Gpp_EditTickDialog& dialog) {
    if (!editScripted) {
      // The steps after the one that opened it, then Cancel.
      session.RunStepsOn(&dialog);
      if (dialog.isVisible()) dialog.reject();
      return dialog.result();
    }
    for (std::size_t i = 0; i < edits.size(); ++i)
      if (QLineEdit* field = dialog.field(i)) field->setText(QString::fromStdString(edits[i]));
    return static_cast<int>(QDialog::Accepted);
  });
  auto* dialog = new TickDataDlg(data, static_cast<int>(IntOption(a, "--first", 0)),
                                 static_cast<int>(IntOption(a, "--last", 0)), nullptr);
  if (const long long row = IntOption(a, "--focus", -1); row >= 0) dialog->setFocusedRow(static_cast<int>(row));
  const int rc = session.Present(dialog);
  SetTickDialogRunners(nullptr, nullptr);
  if (const std::string out = Option(a, "--clipboard"); !out.empty()) {
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << QApplication::clipboard()->text().toStdString();
    if (!file.flush()) return UsageError("dialog", "cannot write " + out);
  }
  delete dialog;
  return rc;
}

}  // namespace

UIPROBE_DIALOG("ticks",
               "--feed BARS.csv --instrument ID --period M --first A --last B [--focus ROW] [--edit T1;T2;...] "
               "[--clipboard FILE]: the tick data dialog (instruments from the program folder's ii.xml); --edit "
               "answers the edit dialog with those texts and OK, else it takes the steps after the one that "
               "opened it, then Cancel",
               RunTicks);

}  // namespace uiprobe
