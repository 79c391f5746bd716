// Qt's own windows in Russian from the system's Qt translations, and
// dialogs as wide as their titles, so the window manager cuts none.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QThread>
#include <QTranslator>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "platform/qt/qt_translations.h"
#include "platform/qt/title_fit.h"
#include "tests/support/test_support.h"

namespace {

TEST(QtRussian, BoxButtonsAndThePrintDialogSpeakRussian) {
  const QLocale before;
  {
    const auto translator = platform::qt::InstallQtRussian();
    ASSERT_TRUE(translator) << "Qt's Russian translations are not installed";
    QMessageBox box(QMessageBox::Question, "Корвант", "Закрыть?", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), "Да");
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), "Нет");
    EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), "Печать");
  }
  // Gone with its translator, and so is the locale it set.
  EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), "Print");
  EXPECT_EQ(QLocale(), before);
  testsupport::TempDir empty;
  EXPECT_FALSE(platform::qt::InstallQtRussian(QString::fromStdString(empty.path().string())));
  EXPECT_EQ(QLocale(), before);
}

// Qt's file dialog beside the program's texts: its list's type column
// comes from a text the system's translations lack ("Folder") and from the
// MIME database's names in the locale's language.
TEST(QtRussian, TheFileDialogListSpeaksRussian) {
  const auto translator = platform::qt::InstallQtRussian();
  ASSERT_TRUE(translator);
  const QRegularExpression cyrillic("[\\x{0400}-\\x{04FF}]");
  testsupport::TempDir folder;
  std::filesystem::create_directory(folder.path() / "reports");
  std::ofstream(folder.path() / "rates.xml") << "<?xml version=\"1.0\"?><rates/>\n";
  QFileDialog dialog(nullptr, "Открыть", QString::fromStdString(folder.path().string()));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.show();
  auto* model = dialog.findChild<QFileSystemModel*>();
  ASSERT_TRUE(model);
  const QModelIndex root = model->index(QString::fromStdString(folder.path().string()));
  for (int i = 0; i < 500 && model->rowCount(root) < 2; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(2);
  }
  ASSERT_EQ(model->rowCount(root), 2);
  std::map<std::string, std::string> types;
  for (int row = 0; row < 2; ++row)
    types[model->index(row, 0, root).data().toString().toStdString()] =
        model->index(row, 2, root).data().toString().toStdString();
  EXPECT_EQ(types["reports"], "Папка");
  EXPECT_TRUE(cyrillic.match(QString::fromStdString(types["rates.xml"])).hasMatch()) << types["rates.xml"];
  for (int column = 0; column < model->columnCount(); ++column) {
    const QString header = model->headerData(column, Qt::Horizontal).toString();
    EXPECT_TRUE(cyrillic.match(header).hasMatch()) << header.toStdString();
  }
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
