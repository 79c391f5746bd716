#include "platform/qt/qt_dialogs.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/qt/gui_thread.h"

namespace platform::qt {
namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

platform::ui::FaultAnswer QtDialogs::AskFault(const std::string& caption, const std::string& text) {
  auto answer = platform::ui::FaultAnswer::Cancel;
  OnGuiThread([&] {
    const auto pressed = QMessageBox::critical(QApplication::activeWindow(), Q(caption), Q(text),
                                               QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry);
    answer = pressed == QMessageBox::Retry ? platform::ui::FaultAnswer::Retry
                                           : platform::ui::FaultAnswer::Cancel;
  });
  return answer;
}

void QtDialogs::ShowNotice(const std::string& caption, const std::string& text, platform::ui::NoticeKind kind) {
  OnGuiThread([&] {
    QWidget* parent = QApplication::activeWindow();
    switch (kind) {
      case platform::ui::NoticeKind::Information:
        QMessageBox::information(parent, Q(caption), Q(text));
        break;
      case platform::ui::NoticeKind::Warning:
        QMessageBox::warning(parent, Q(caption), Q(text));
        break;
      case platform::ui::NoticeKind::Error:
        QMessageBox::critical(parent, Q(caption), Q(text));
        break;
    }
  });
}

void InstallQtDialogs() { platform::ui::SetDialogHandler(std::make_shared<QtDialogs>()); }

}  // namespace platform::qt
