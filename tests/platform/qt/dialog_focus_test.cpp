// Where a dialog's keys go: it opens on its first field one can type in
// when its first stop is a read-only field (and as it was otherwise, or
// where the dialog put the focus itself), and Tab and Shift+Tab move on
// from a multi-line box, which a part of the dialog shown later gets too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "platform/qt/tab_order.h"

namespace {

// A dialog of the controls `make` puts in a column, in that order.
struct Column {
  QDialog dialog;
  QVBoxLayout* layout = new QVBoxLayout(&dialog);
  template <typename W>
  W* Add(const char* id) {
    auto* w = new W(&dialog);
    w->setObjectName(id);
    layout->addWidget(w);
    return w;
  }
  QLineEdit* ReadOnly(const char* id) {
    auto* e = Add<QLineEdit>(id);
    e->setReadOnly(true);
    return e;
  }
  // Shown and active; the name of the control with the keys.
  std::string Open() {
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    if (!QTest::qWaitForWindowActive(&dialog)) return "(not active)";
    return Keys();
  }
  static std::string Keys() {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName().toStdString() : "(none)";
  }
};

}  // namespace

TEST(DialogFocus, ADialogOpensOnItsFirstFieldOneCanTypeIn) {
  const std::unique_ptr<QObject> tabs(platform::qt::OrderDialogTabs());
  struct Case {
    const char* what;
    std::function<void(Column&)> make;
    const char* opensOn;
  };
  const Case cases[] = {
      {"a read-only number over the price",
       [](Column& c) {
         c.ReadOnly("number");
         c.ReadOnly("currency");
         c.Add<QCheckBox>("check");
         c.Add<QLineEdit>("price");
       },
       "price"},
      {"a read-only spin box, then a spin box",
       [](Column& c) {
         c.Add<QSpinBox>("shown")->setReadOnly(true);
         c.Add<QSpinBox>("volume");
       },
       "volume"},
      {"a read-only name over a notes box",
       [](Column& c) {
         c.ReadOnly("name");
         c.Add<QPlainTextEdit>("notes");
       },
       "notes"},
      {"a read-only field, then an editable combo box",
       [](Column& c) {
         c.ReadOnly("name");
         c.Add<QComboBox>("plain")->addItem("a");
         c.Add<QComboBox>("typed")->setEditable(true);
       },
       "typed"},
      {"a read-only field and nothing to type in",
       [](Column& c) {
         c.ReadOnly("name");
         c.Add<QPushButton>("ok");
       },
       "name"},
      {"a check box first stays first",
       [](Column& c) {
         c.Add<QCheckBox>("check");
         c.ReadOnly("name");
         c.Add<QLineEdit>("price");
       },
       "check"},
      {"a field the dialog chose keeps the keys",
       [](Column& c) {
         c.ReadOnly("name");
         c.Add<QLineEdit>("price");
         c.Add<QLineEdit>("stop")->setFocus();
       },
       "stop"},
      {"a read-only field the dialog chose gives way",
       [](Column& c) {
         c.ReadOnly("name")->setFocus();
         c.Add<QLineEdit>("price");
       },
       "price"},
      {"a read-only amount that the arrow keys step is a place for keys",
       [](Column& c) {
         c.ReadOnly("amount")->setProperty(platform::qt::kTakesKeysReadOnly, true);
         c.Add<QLineEdit>("price");
       },
       "amount"},
      {"a disabled field is passed over",
       [](Column& c) {
         c.ReadOnly("name");
         c.Add<QLineEdit>("off")->setEnabled(false);
         c.Add<QLineEdit>("price");
       },
       "price"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Column column;
    c.make(column);
    EXPECT_EQ(column.Open(), c.opensOn);
  }
}

TEST(DialogFocus, TabAndShiftTabMoveOnFromAMultiLineBox) {
  const std::unique_ptr<QObject> tabs(platform::qt::OrderDialogTabs());
  for (const bool rich : {false, true}) {
    SCOPED_TRACE(rich ? "QTextEdit" : "QPlainTextEdit");
    Column column;
    column.Add<QLineEdit>("name");
    QWidget* notes = rich ? static_cast<QWidget*>(column.Add<QTextEdit>("notes"))
                          : static_cast<QWidget*>(column.Add<QPlainTextEdit>("notes"));
    column.Add<QCheckBox>("check");
    ASSERT_EQ(column.Open(), "name");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(Column::Keys(), "notes");
    QTest::keyClicks(notes, "a");
    QTest::keyClick(notes, Qt::Key_Tab);
    EXPECT_EQ(Column::Keys(), "check");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(Column::Keys(), "notes");
    QTest::keyClick(notes, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Column::Keys(), "name");
    const QString text = rich ? static_cast<QTextEdit*>(notes)->toPlainText()
                              : static_cast<QPlainTextEdit*>(notes)->toPlainText();
    EXPECT_EQ(text, "a") << "no tab written into the box";
  }
  // A box shown later in an open dialog lets Tab go too.
  Column column;
  column.Add<QLineEdit>("name");
  auto* later = column.Add<QPlainTextEdit>("later");
  later->hide();
  column.Add<QCheckBox>("check");
  ASSERT_EQ(column.Open(), "name");
  later->show();
  QApplication::processEvents();  // the chain is put in order once the layout has placed it
  later->setFocus();
  QTest::keyClick(later, Qt::Key_Tab);
  EXPECT_EQ(Column::Keys(), "check");
}

// A table of a dialog (a sheet's objects list, an indicator's inputs) is
// one stop: Tab and Shift+Tab leave it for the next and the previous
// control, whatever cell is current, instead of walking its cells (a trap
// with no way out but the mouse); the arrows still go along the cells.
TEST(DialogFocus, TabAndShiftTabMoveOnFromATable) {
  const std::unique_ptr<QObject> tabs(platform::qt::OrderDialogTabs());
  Column column;
  column.Add<QLineEdit>("name");
  auto* table = column.Add<QTableWidget>("table");
  table->setRowCount(2);
  table->setColumnCount(3);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) table->setItem(r, c, new QTableWidgetItem(QString::number(r * 3 + c)));
  column.Add<QPushButton>("ok");
  ASSERT_EQ(column.Open(), "name");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(Column::Keys(), "table");
  table->setCurrentCell(0, 0);
  QTest::keyClick(table, Qt::Key_Right);
  EXPECT_EQ(table->currentColumn(), 1);
  QTest::keyClick(table, Qt::Key_Tab);
  EXPECT_EQ(Column::Keys(), "ok");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(Column::Keys(), "table");
  QTest::keyClick(table, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Column::Keys(), "name");
  EXPECT_EQ(table->currentColumn(), 1) << "Tab walked no cell";
}

// A property sheet turns its pages on Ctrl+Tab and Ctrl+Shift+Tab wherever
// the focus is in it: on a page (the tab widget's own keys, one page a
// key) and on a button under the pages, which the tab widget never hears.
// A disabled page is passed over.
TEST(DialogFocus, CtrlTabTurnsASheetsPagesAlsoFromItsButtons) {
  const std::unique_ptr<QObject> tabs(platform::qt::OrderDialogTabs());
  Column column;
  auto* sheet = column.Add<QTabWidget>("sheet");
  for (const char* name : {"one", "two", "three", "four"}) {
    auto* field = new QLineEdit;
    field->setObjectName(name);
    sheet->addTab(field, name);
  }
  sheet->setTabEnabled(3, false);
  auto* ok = column.Add<QPushButton>("ok");
  column.Open();
  // From a page.
  sheet->currentWidget()->setFocus();
  ASSERT_EQ(Column::Keys(), "one");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(sheet->currentIndex(), 1);
  // From the button: forward, back, round past the disabled page.
  ok->setFocus();
  ASSERT_EQ(Column::Keys(), "ok");
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int page;
  };
  const Step steps[] = {{Qt::Key_Tab, Qt::ControlModifier, 2},
                        {Qt::Key_Tab, Qt::ControlModifier, 0},
                        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2},
                        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1}};
  for (const Step& step : steps) {
    QTest::keyClick(ok, step.key, step.modifiers);
    EXPECT_EQ(sheet->currentIndex(), step.page);
    EXPECT_EQ(Column::Keys(), "ok");
  }
  // A plain Tab still moves the focus, and turns no page.
  QTest::keyClick(ok, Qt::Key_Tab);
  EXPECT_EQ(sheet->currentIndex(), 1);
}
