// The shared report list and coloured edit box: the three highlight shapes,
// row and highlight colours painted where they belong, the fonts, the grid
// line (and its removal), the owner's notifications (keys, Left as Down,
// right clicks in the owner's coordinates) and the edit's colours; the
// tooltip's window, delays, colours, margin and maximum width.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <vector>

#include "platform/qt/qt_message_loop.h"
#include "shell/ui/background_list_ctrl.h"
#include "shell/ui/small_controls.h"

namespace {

namespace ui = platform::ui;

QColor Rgb(platform::gdi::COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A window that keeps what it was posted.
struct Owner {
  struct Note {
    ui::UINT message;
    ui::WPARAM wparam;
    ui::LPARAM lparam;
  };
  std::vector<Note> notes;
  ui::WindowHandle handle = ui::CreateWindowHandle(platform::qt::QtMessageLoop::Gui(),
                                                   [this](ui::UINT m, ui::WPARAM w, ui::LPARAM l) -> ui::LRESULT {
                                                     notes.push_back({m, w, l});
                                                     return 0;
                                                   });
  ~Owner() { ui::DestroyWindowHandle(handle); }
  std::vector<ui::UINT> Messages() {
    QApplication::processEvents();
    std::vector<ui::UINT> m;
    for (const Note& n : notes) m.push_back(n.message);
    return m;
  }
};

struct ListFixture : ::testing::Test {
  QWidget frame;
  BackgroundListCtrl* list = new BackgroundListCtrl(&frame);
  Owner owner;

  void SetUp() override {
    frame.resize(400, 200);
    list->setGeometry(0, 0, 400, 200);
    list->setColumnCount(2);
    list->setHeaderLabels({"Время", "Тема"});
    list->setColumnWidth(0, 100);
    list->setColumnWidth(1, 150);
    for (int i = 0; i < 5; ++i) list->addTopLevelItem(new QTreeWidgetItem({QString::number(i), QString("row %1").arg(i)}));
    list->SetOwnerWindow(owner.handle, &frame);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  }
  QImage Grab() { return list->viewport()->grab().toImage(); }
  QRect Row(int r) const { return list->visualItemRect(list->topLevelItem(r)); }
};

TEST_F(ListFixture, TheHighlightCoversTheLabelTheItemOrTheRowByMode) {
  list->setCurrentItem(list->topLevelItem(1));
  list->SetShowSelectionAlways(true);
  struct Case {
    int mode, left, right;  // right: -1 the client edge
  } cases[] = {{BackgroundListCtrl::kHighlightItem, 4, 249}, {BackgroundListCtrl::kHighlightRow, 0, -1}};
  for (const Case& c : cases) {
    list->SetHighlightMode(c.mode);
    const QRect r = list->HighlightRect(1);
    EXPECT_EQ(r.left(), c.left) << c.mode;
    EXPECT_EQ(r.right(), c.right < 0 ? list->viewport()->width() - 1 : c.right) << c.mode;
  }
  // Label only: the text of column 0 and the offset, within the column.
  list->SetHighlightMode(BackgroundListCtrl::kHighlightLabel);
  const QRect label = list->HighlightRect(1);
  EXPECT_EQ(label.left(), 0);
  EXPECT_GT(label.width(), 0);
  EXPECT_LT(label.width(), 100);
  list->SetHighlightMode(7);  // unknown: the full row
  EXPECT_EQ(list->HighlightMode(), BackgroundListCtrl::kHighlightRow);
}

TEST_F(ListFixture, RowsHighlightAndGridLineArePaintedInTheirColours) {
  list->SetBkColor(0xE2F6FB);
  list->SetHighlightColor(0xC76A33);
  list->SetGridPen(0, 1, 0xADCAD1);
  list->SetShowSelectionAlways(true);
  list->setCurrentItem(list->topLevelItem(1));
  list->clearFocus();
  QImage image = Grab();
  const QRect plain = Row(0), chosen = Row(1);
  // Right of the columns too: the full-row highlight reaches the edge.
  EXPECT_EQ(QColor(image.pixel(380, plain.center().y())), Rgb(0xE2F6FB));
  EXPECT_EQ(QColor(image.pixel(380, chosen.center().y())), Rgb(0xC76A33));
  EXPECT_EQ(QColor(image.pixel(300, plain.bottom())), Rgb(0xADCAD1));
  // Without "show selection always" an unfocused list shows no highlight;
  // without the pen no grid line.
  list->SetShowSelectionAlways(false);
  list->SetGridPen(-1, 1, 0);
  EXPECT_FALSE(list->HasGridPen());
  image = Grab();
  EXPECT_EQ(QColor(image.pixel(380, chosen.center().y())), Rgb(0xE2F6FB));
  EXPECT_EQ(QColor(image.pixel(300, plain.bottom())), Rgb(0xE2F6FB));
}

TEST_F(ListFixture, TextColoursComeFromTheColumnThenThePicture) {
  list->SetTextColor(0x111111);
  list->SetColumnColor(0, 0x666666);
  list->SetImageColor(1, 0x0000FF);
  EXPECT_EQ(list->TextColorOf(1, -1), 0x111111u);
  EXPECT_EQ(list->TextColorOf(0, -1), 0x666666u);
  EXPECT_EQ(list->TextColorOf(0, 1), 0x0000FFu);
  EXPECT_EQ(list->TextColorOf(1, 1), 0x0000FFu);
}

TEST_F(ListFixture, FontsAreMadeAsAskedAndTheHeaderTakesItsOwn) {
  list->SetItemFont(-10, 6, 700, "Verdana");
  list->SetSelectedItemFont(-12, 0, 400, "Verdana");
  list->SetHeaderFont(-10, 5, 400, "Verdana");
  ASSERT_TRUE(list->ItemFont() && list->SelectedItemFont());
  EXPECT_EQ(list->ItemFont()->weight(), QFont::Bold);
  EXPECT_EQ(list->SelectedItemFont()->weight(), QFont::Normal);
  EXPECT_EQ(list->font(), *list->ItemFont());
  EXPECT_EQ(list->header()->font().weight(), QFont::Normal);
}

TEST_F(ListFixture, KeysAndClicksTellTheOwnerAndLeftMovesLikeDown) {
  list->setFocus();
  list->setCurrentItem(list->topLevelItem(0));
  QTest::keyClick(list, Qt::Key_Left);
  EXPECT_EQ(list->currentIndex().row(), 1);
  QTest::keyClick(list, Qt::Key_End);
  QTest::keyClick(list, Qt::Key_Plus, Qt::KeypadModifier);
  QTest::keyClick(list, Qt::Key_Minus, Qt::KeypadModifier);
  QTest::keyClick(list, Qt::Key_Plus);  // not the keypad's: nothing
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, Row(2).center());
  EXPECT_EQ(list->LastClicked(), 2);
  const QPoint at = Row(3).center();
  QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, at);
  const std::vector<ui::UINT> expected = {BackgroundListCtrl::kItemChanged, BackgroundListCtrl::kItemChanged,
                                          BackgroundListCtrl::kKeypadPlus,  BackgroundListCtrl::kKeypadMinus,
                                          BackgroundListCtrl::kItemChanged, ui::WM_RBUTTONDOWN};
  EXPECT_EQ(owner.Messages(), expected);
  // The point in the owner's coordinates: the frame's, below the header.
  const QPoint inFrame = list->viewport()->mapTo(&frame, at);
  EXPECT_EQ(ui::PointX(owner.notes.back().lparam), inFrame.x());
  EXPECT_EQ(ui::PointY(owner.notes.back().lparam), inFrame.y());
  EXPECT_GT(inFrame.y(), at.y());
}

// The news list's columns (105 and 500 pixels) in a narrower list: a click
// on a headline and the keys that move along the rows bring the row into
// view but keep the columns where the user left them.
TEST_F(ListFixture, RowsComeIntoViewWithoutMovingTheColumnsSideways) {
  list->setColumnWidth(0, 105);
  list->setColumnWidth(1, 500);
  for (int i = 5; i < 40; ++i) list->addTopLevelItem(new QTreeWidgetItem({QString::number(i), QString("row %1").arg(i)}));
  QApplication::processEvents();  // the list lays its columns out
  QScrollBar* bar = list->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 0);  // the headline column is wider than the list
  const struct {
    int from;  // where the user left the columns
    const char* note;
  } cases[] = {{0, "the time column shown"}, {40, "scrolled a little by the user"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    bar->setValue(c.from);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, Row(1).center() + QPoint(150, 0));
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_EQ(bar->value(), c.from);
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Up, Qt::Key_PageUp, Qt::Key_Home}) {
      QTest::keyClick(list, key);
      EXPECT_EQ(bar->value(), c.from) << QKeySequence(key).toString().toStdString();
    }
  }
}

TEST(ColoredEdit, IsMultiLineInItsColoursAndPassesRightClicksOnInTheOwnersCoordinates) {
  QWidget frame;
  frame.resize(300, 200);
  auto* edit = new ColoredEdit(&frame);
  edit->setGeometry(10, 60, 200, 100);
  Owner owner;
  EXPECT_EQ(edit->TextColor(), 0u);
  EXPECT_EQ(edit->BackgroundColor(), 0xF7F0E7u);
  EXPECT_EQ(edit->palette().color(QPalette::Base), Rgb(0xF7F0E7));
  edit->setPlainText("one\ntwo");
  EXPECT_EQ(edit->document()->blockCount(), 2);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  QTest::mouseClick(edit->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_TRUE(owner.Messages().empty());  // no owner yet
  edit->SetOwnerWindow(owner.handle, &frame);
  EXPECT_EQ(edit->contextMenuPolicy(), Qt::NoContextMenu);
  QTest::mouseClick(edit->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  ASSERT_EQ(owner.Messages(), std::vector<ui::UINT>{ui::WM_RBUTTONDOWN});
  const QPoint inFrame = edit->viewport()->mapTo(&frame, QPoint(5, 5));
  EXPECT_EQ(ui::PointX(owner.notes[0].lparam), inFrame.x());
  EXPECT_EQ(ui::PointY(owner.notes[0].lparam), inFrame.y());
  EXPECT_EQ(owner.notes[0].wparam, ui::MK_RBUTTON);
}

// The tip shows once the mouse has rested in the tool's rectangle for the
// initial delay, in its own window: the tooltip's colours, its margin, no
// wider than the maximum width (longer text wraps); it goes when the mouse
// leaves the rectangle or a button is pressed.
TEST(ToolTipCtrlEx, ShowsAfterTheInitialDelayInItsColoursMarginAndWidth) {
  QWidget owner;
  owner.resize(300, 200);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  ToolTipCtrlEx tip(&owner);
  EXPECT_EQ(tip.GetDelayTime(3), 500);
  tip.SetDelayTime(3, 40);
  tip.SetMaxTipWidth(640);
  const QString line = QString("Open = 1.0850 ").repeated(8);
  tip.UpdateTipText("Текст\n'" + line.repeated(4) + "'");
  tip.SetToolRect(QRect(40, 40, 10, 10));
  tip.Activate(true);

  tip.RelayEvent(QEvent::MouseMove, QPoint(45, 45));
  EXPECT_EQ(tip.TipWindow(), nullptr);  // not before the delay
  ASSERT_TRUE(QTest::qWaitFor([&] { return tip.TipWindow() != nullptr; }, 5000));
  QWidget* window = tip.TipWindow();
  EXPECT_LE(window->width(), 640);
  EXPECT_GT(window->height(), 3 * QFontMetrics(window->font()).height());  // wrapped to several lines
  EXPECT_GE(window->y(), owner.mapToGlobal(QPoint(45, 45)).y());            // below the pointer
  const QImage picture = window->grab().toImage();
  EXPECT_EQ(picture.pixelColor(window->width() / 2, window->height() - 3), QColor(255, 255, 225));
  EXPECT_EQ(picture.pixelColor(0, 0), QColor(0, 0, 0));  // the frame in the text colour

  // Moves inside the tool keep it; a move out of the rectangle takes it away.
  tip.RelayEvent(QEvent::MouseMove, QPoint(47, 44));
  EXPECT_EQ(tip.TipWindow(), window);
  tip.RelayEvent(QEvent::MouseMove, QPoint(80, 80));
  EXPECT_EQ(tip.TipWindow(), nullptr);

  // A wider margin makes a wider window, within the maximum width; a
  // button press hides the tip.
  tip.SetMargin({10, 10, 10, 10});
  tip.UpdateTipText("1.0850");
  tip.RelayEvent(QEvent::MouseMove, QPoint(44, 44));
  ASSERT_TRUE(QTest::qWaitFor([&] { return tip.TipWindow() != nullptr; }, 5000));
  EXPECT_GE(tip.TipWindow()->width(), QFontMetrics(tip.TipWindow()->font()).horizontalAdvance("1.0850") + 20);
  EXPECT_GE(tip.TipWindow()->height(), QFontMetrics(tip.TipWindow()->font()).height() + 20);
  tip.RelayEvent(QEvent::MouseButtonPress, QPoint(44, 44));
  EXPECT_EQ(tip.TipWindow(), nullptr);
}

TEST(WindowMessages, APointPacksIntoSignedWords) {
  for (const QPoint p : {QPoint(0, 0), QPoint(640, 480), QPoint(-5, 7), QPoint(32767, -32768)}) {
    const ui::LPARAM l = ui::MakePointLParam(p.x(), p.y());
    EXPECT_EQ(ui::PointX(l), p.x());
    EXPECT_EQ(ui::PointY(l), p.y());
  }
}

}  // namespace
