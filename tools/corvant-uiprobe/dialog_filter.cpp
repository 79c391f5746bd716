// corvant-uiprobe dialog filter|calendar: the table filter dialog (the
// filter element printed after OK) and the date picker.
#include <QCalendarWidget>
#include <QDateEdit>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "data/client_data.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/writer.h"
#include "shell/ui/table_filter_dlg.h"
#include "tools/corvant-uiprobe/dialog_nouns.h"

namespace uiprobe {
namespace {

// A missing option or a text not in this form gives an invalid QDate rather than an error; the
// callers test isValid() or pass it on.
QDate DateOption(const Args& args, const std::string& name) {
  return QDate::fromString(QString::fromStdString(Option(args, name)), "yyyy-MM-dd");
}

// The writer is opened on a file, so the filter is saved to a temporary one, read back and
// printed. The process id in the name keeps probes running side by side apart. If the file cannot
// be opened for writing or reading, nothing is printed.
void PrintFilter(const TableFilter& filter) {
  const auto file = std::filesystem::temp_directory_path() / ("uiprobe-filter-" + std::to_string(::getpid()) + ".xml");
  XML_Parser::Writer writer;
  if (!writer.Open(file)) return;
  filter.Save(writer);
  writer.Close();
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return;
  char buffer[4096];
  std::size_t n;
  std::string bytes;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
  std::fclose(in);
  std::filesystem::remove(file);
  // Drops whatever the writer puts ahead of the element, such as an XML declaration; if the
  // element is not found, the whole text is printed.
  const auto start = bytes.find("<TableFilter");
  std::printf("%s\n", bytes.substr(start == std::string::npos ? 0 : start).c_str());
}

// --pick YYYY-MM-DD answers the date picker (else it is cancelled).
int RunFilter(Session& session) {
  const Args& a = session.args();
  if (const std::string ii = Option(a, "--instruments"); !ii.empty())
    ClientData::instance().Instruments().LoadXml(ii);
  TableFilter filter;
  const QDate today = DateOption(a, "--today");
  if (today.isValid()) {
    // A new filter's period is the day it is made: the given day, not the clock's.
    filter.Period().SetFromDate(today.year(), today.month(), today.day());
    filter.Period().SetToDate(true, today.year(), today.month(), today.day());
  }
  // Comes after --today, so whatever Load sets from the file replaces the period given above. An
  // unreadable file returns before the dialog is allocated, which leaves nothing to delete.
  if (const std::string file = Option(a, "--filter"); !file.empty()) {
    XML_Parser::Parser parser;
    std::unique_ptr<XML_Parser::Tag> root(parser.ParseFile(file));
    if (!root) return UsageError("dialog", "cannot read " + file);
    filter.Load(*root);
  }
  auto* dialog = new Npp_TableFilterDlg(Option(a, "--title", "Ордера"), static_cast<int>(IntOption(a, "--hide", 0)),
                                        filter);
  // Gives the dialog the same fixed day as the filter, so the output does not depend on the date
  // of the run. Without --today the dialog keeps its own idea of today.
  if (today.isValid()) dialog->SetToday([today] { return today; });
  const QDate pick = DateOption(a, "--pick");
  // Stands in for the calendar window: it prints the date it was asked to show and the answer. An
  // invalid date is the answer for cancel, which is also what a missing or malformed --pick gives.
  dialog->SetDatePicker([pick](const QDate& shown, const QPoint&) {
    std::printf("calendar: %s -> %s\n", shown.toString("dd/MM/yyyy").toUtf8().constData(),
                pick.isValid() ? pick.toString("dd/MM/yyyy").toUtf8().constData() : "cancel");
    return pick;
  });
  const int rc = session.Present(dialog);
  // The date fields are found by object name and printed after OK and cancel alike, while the
  // dialog still exists; a field that is not found is skipped.
  for (const char* id : {"1013", "1014"})
    if (auto* e = dialog->findChild<QDateEdit*>(id))
      std::printf("date %s=%s enabled=%d\n", id, e->date().toString("dd/MM/yyyy").toUtf8().constData(),
                  e->isEnabled() ? 1 : 0);
  if (dialog->result() == QDialog::Accepted)
    PrintFilter(dialog->Filter());
  else
    std::printf("result=none\n");
  delete dialog;
  return rc;
}

// --date D shows it; each --click D is a click on that day.
int RunCalendar(Session& session) {
  const Args& a = session.args();
  auto* dialog = new Npp_CalenderDlg(DateOption(a, "--date"), QPoint(0, 0));
  // Stopping one short of the end keeps a[i + 1] in range, so a trailing --click without a day is
  // ignored.
  for (std::size_t i = 0; i + 1 < a.size(); ++i)
    if (a[i] == "--click") {
      const QDate day = QDate::fromString(QString::fromStdString(a[i + 1]), "yyyy-MM-dd");
      dialog->Calendar()->setSelectedDate(day);
      // setSelectedDate() does not emit clicked(), so the signal is sent by hand to set off what a
      // real click would.
      emit dialog->Calendar()->clicked(day);
    }
  // A click may already have accepted the dialog; it is then not presented again and the run
  // counts as 0. Otherwise the session shows it and supplies the code.
  const int rc = dialog->result() == QDialog::Accepted ? 0 : session.Present(dialog);
  if (dialog->result() == QDialog::Accepted)
    std::printf("result=ok date=%s\n", dialog->Date().toString("yyyy-MM-dd").toUtf8().constData());
  else
    std::printf("result=none\n");
  delete dialog;
  return rc;
}

UIPROBE_DIALOG("filter",
               "[--filter FILE] [--instruments ii.xml] [--hide N] [--today YYYY-MM-DD] [--pick YYYY-MM-DD] "
               "[--title T]",
               RunFilter);
UIPROBE_DIALOG("calendar", "[--date YYYY-MM-DD] [--click YYYY-MM-DD]...", RunCalendar);

}  // namespace
}  // namespace uiprobe
