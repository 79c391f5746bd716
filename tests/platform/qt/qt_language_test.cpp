// Qt's own windows in Russian from the system's Qt translations, and
// dialogs as wide as their titles, so the window manager cuts none.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTranslator>
#include <QVBoxLayout>
#include <memory>

#include "platform/qt/qt_translations.h"
#include "platform/qt/title_fit.h"
#include "tests/support/test_support.h"

namespace {

TEST(QtRussian, BoxButtonsAndThePrintDialogSpeakRussian) {
  {
    const auto translator = platform::qt::InstallQtRussian();
    ASSERT_TRUE(translator) << "Qt's Russian translations are not installed";
    QMessageBox box(QMessageBox::Question, "Корвант", "Закрыть?", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), "Да");
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), "Нет");
    EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), "Печать");
  }
  // Gone with its translator.
  EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), "Print");
  testsupport::TempDir empty;
  EXPECT_FALSE(platform::qt::InstallQtRussian(QString::fromStdString(empty.path().string())));
}

TEST(TitleFit, DialogsShowTheirTitlesWhole) {
  QObject* fitter = platform::qt::FitDialogsToTitles();
  for (const char* title : {"Выбрать содержание окна", "Новый индикатор", "Редактирование входного параметра"}) {
    SCOPED_TRACE(title);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLineEdit(&dialog));
    dialog.setWindowTitle(QString::fromUtf8(title));
    dialog.show();
    EXPECT_GE(dialog.width(), platform::qt::WidthForTitle(dialog.windowTitle()));
    // A title made longer while the dialog is open widens it too.
    dialog.setWindowTitle(dialog.windowTitle() + " : " + dialog.windowTitle());
    EXPECT_GE(dialog.width(), platform::qt::WidthForTitle(dialog.windowTitle()));
  }
  // A message box sizes itself as it shows, for a narrower title font.
  QMessageBox box(QMessageBox::Information, "Corvant Pro", "Ордер изменен.", QMessageBox::Ok);
  box.show();
  QCoreApplication::processEvents();
  EXPECT_GE(box.width(), platform::qt::WidthForTitle("Corvant Pro"));
  box.hide();
  delete fitter;
  QDialog after;
  after.setWindowTitle("Редактирование входного параметра");
  after.setFixedWidth(100);
  after.show();
  EXPECT_EQ(after.width(), 100) << "the fitting stops with its object";
}

}  // namespace
