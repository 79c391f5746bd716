/*
 * Shows the program's fault, notice, question and file name requests as modal Qt boxes. The four
 * handler methods share one pattern: give up at once if shutdown has begun, otherwise run the box
 * through OnGuiThread, which waits for it. The lambdas can therefore capture the arguments and the
 * answer by reference, even when a worker asks. The answer is set to the refusing value
 * beforehand, so it holds whenever no box was shown.
 */
#include "platform/qt/qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/qt/gui_thread.h"
#include "platform/qt/qt_message_loop.h"
#include "platform/ui/file_filter.h"
#include "platform/ui/window_messages.h"

namespace platform::qt {
namespace {

namespace ui = platform::ui;

// Takes the length from the string, so an embedded zero byte does not cut the text short.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QMessageBox::Icon ToQt(ui::BoxIcon icon) {
  switch (icon) {
    case ui::BoxIcon::None: return QMessageBox::NoIcon;
    case ui::BoxIcon::Information: return QMessageBox::Information;
    case ui::BoxIcon::Question: return QMessageBox::Question;
    case ui::BoxIcon::Warning: return QMessageBox::Warning;
    case ui::BoxIcon::Error: return QMessageBox::Critical;
  }
  // Reached only by a value outside the enumerators listed above.
  return QMessageBox::NoIcon;
}

}  // namespace

QStringList QtNameFilters(const std::string& filter) {
  QStringList filters;
  for (const std::string& f : ui::NameFilters(ui::ParseFileFilter(filter))) filters << Q(f);
  return filters;
}

ui::FaultAnswer QtDialogs::AskFault(const std::string& caption, const std::string& text) {
  // OnGuiThread's result is not looked at: if the call never ran, this Cancel is what the caller
  // gets.
  auto answer = ui::FaultAnswer::Cancel;
  if (ui::ShutdownBegun()) return answer;
  OnGuiThread([&] {
    // The active window is asked for inside the call, because widgets may be touched only on the
    // GUI thread.
    const auto pressed = QMessageBox::critical(QApplication::activeWindow(), Q(caption), Q(text),
                                               QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry);
    answer = pressed == QMessageBox::Retry ? ui::FaultAnswer::Retry : ui::FaultAnswer::Cancel;
  });
  return answer;
}

void QtDialogs::ShowNotice(const std::string& caption, const std::string& text, ui::NoticeKind kind) {
  if (ui::ShutdownBegun()) return;
  OnGuiThread([&] {
    const QMessageBox::Icon icon = kind == ui::NoticeKind::Information ? QMessageBox::Information
                                   : kind == ui::NoticeKind::Warning   ? QMessageBox::Warning
                                                                       : QMessageBox::Critical;
    QMessageBox box(icon, Q(caption), Q(text), QMessageBox::Ok, QApplication::activeWindow());
    // Texts may carry what other people typed (chat nicks, room names):
    // never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
  });
}

ui::BoxAnswer QtDialogs::AskQuestion(const std::string& caption, const std::string& text,
                                     ui::QuestionButtons buttons, ui::BoxIcon icon) {
  // Only Yes and Ok are written over this below: with YesNo, pressing No or Esc leaves the
  // refusing answer as it is.
  ui::BoxAnswer answer = ui::RefusingAnswer(buttons);
  if (ui::ShutdownBegun()) return answer;
  OnGuiThread([&] {
    const bool yesNo = buttons == ui::QuestionButtons::YesNo;
    QMessageBox box(ToQt(icon), Q(caption), Q(text),
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setDefaultButton(yesNo ? QMessageBox::Yes : QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    switch (box.exec()) {
      case QMessageBox::Yes: answer = ui::BoxAnswer::Yes; break;
      case QMessageBox::Ok: answer = ui::BoxAnswer::Ok; break;
      default: break;  // No, Cancel, Esc and the close box refuse
    }
  });
  return answer;
}

std::optional<std::string> QtDialogs::AskFileName(const ui::FileDialogRequest& request) {
  std::optional<std::string> chosen;
  if (ui::ShutdownBegun()) return chosen;
  OnGuiThread([&] {
    QFileDialog dialog(QApplication::activeWindow(), Q(request.title), Q(request.initialDir));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Opening without OFN_FILEMUSTEXIST replaces the ExistingFile mode just set, so a name that
    // has no file yet is accepted.
    if (!request.save && !(request.flags & ui::OFN_FILEMUSTEXIST)) dialog.setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so the question is switched off unless the request
    // wants it.
    if (request.save && !(request.flags & ui::OFN_OVERWRITEPROMPT))
      dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = QtNameFilters(request.filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!request.defaultExt.empty()) dialog.setDefaultSuffix(Q(request.defaultExt));
    if (!request.fileName.empty()) dialog.selectFile(Q(request.fileName));
    // Only the first name is taken, as UTF-8 like the texts going in; a cancelled dialog leaves
    // `chosen` empty.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      chosen = dialog.selectedFiles().front().toStdString();
  });
  return chosen;
}

void InstallQtDialogs() {
  QtMessageLoop::Gui();  // the GUI thread's waits serve the boxes workers ask for
  ui::SetDialogHandler(std::make_shared<QtDialogs>());
}

}  // namespace platform::qt
