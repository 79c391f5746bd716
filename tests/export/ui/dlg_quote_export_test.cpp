// The quote export window over a real exporter: rows, toggles by double
// click and check box, names edited at each keystroke and saved when the
// field is left, the port and address, and edits without a selected row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <fstream>
#include <sstream>

#include "data/client_data.h"
#include "export/core/quote_exporter.h"
#include "export/ui/dlg_quote_export.h"
#include "platform/net/address.h"
#include "platform/net/tcp_socket.h"
#include "platform/ui/dialogs.h"
#include "shell/ui/ip_address_edit.h"
#include "tests/support/test_support.h"

namespace {

// Takes the place of the message boxes, so a refused value does not stop the test at a window
// waiting for a click. Just the texts are kept, in the order shown.
class BoxRecorder : public platform::ui::HeadlessDialogs {
 public:
  void ShowNotice(const std::string& caption, const std::string& text, platform::ui::NoticeKind) override {
    boxes.push_back(text);
  }
  std::vector<std::string> boxes;
};

Npp_Instrument UiInstrument(int id, const std::string& name) {
  Npp_Instrument instrument(id);
  instrument.m_currency = name;
  instrument.m_label = name;
  instrument.m_pips = 0.0001;
  return instrument;
}

std::uint16_t UiFreePort() {
  platform::net::Listener probe;
  probe.Listen(platform::net::kLoopback, 0);
  return probe.Port();
}

// The order of the members matters: the recorder has to exist before previous is initialised,
// since that line installs it and keeps the handler it replaces for TearDown.
struct QuoteExportDialog : ::testing::Test {
  testsupport::ScopedHome home;
  std::shared_ptr<BoxRecorder> recorder = std::make_shared<BoxRecorder>();
  std::shared_ptr<platform::ui::DialogHandler> previous = platform::ui::SetDialogHandler(recorder);
  std::unique_ptr<QuoteExporter> exporter;
  std::unique_ptr<quote_export::Dlg_QuoteExport> dialog;

  void SetUp() override {
    // The ids 1 and 3 differ from the rows 0 and 1, so code that mixes up a row and an id would
    // show here.
    ClientData::instance().Instruments().Replace({UiInstrument(1, "EUR/USD"), UiInstrument(3, "GBP/USD")});
    exporter = std::make_unique<QuoteExporter>(ClientData::instance().Instruments(), "127.0.0.1",
                                               home.path() / "export.cfg", UiFreePort());
    exporter->LoadConfig();
    dialog = std::make_unique<quote_export::Dlg_QuoteExport>(*exporter);
    dialog->show();
    // Qt gives keyboard focus to widgets of the active window, and saving on leaving a field
    // depends on focus changes.
    QApplication::setActiveWindow(dialog.get());
    QApplication::processEvents();
  }
  void TearDown() override {
    // Taken down in the reverse order of building: the window was given the exporter, and the
    // exporter the instrument list, which is emptied last. The former dialog handler is put back
    // so that later tests are not recorded here.
    dialog.reset();
    exporter.reset();
    ClientData::instance().Instruments().Clear();
    platform::ui::SetDialogHandler(previous);
  }
  template <class W>
  W* Control(const char* id) {
    // The controls carry their numbers as object names. A wrong number or type gives a null
    // pointer, which the callers do not check.
    return dialog->findChild<W*>(id);
  }
  QTreeWidget* List() { return Control<QTreeWidget>("1102"); }
  // A file that does not exist reads as an empty text, which the tests below take as the sign that
  // nothing has been saved.
  std::string Config() {
    std::ifstream in(home.path() / "export.cfg", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  void DoubleClickRow(int row) {
    QTreeWidgetItem* item = List()->topLevelItem(row);
    // visualItemRect() gives the place within the viewport, so the mouse events have to go to the
    // viewport and not to the list itself. The single click comes first, as with a real mouse.
    const QPoint at = List()->visualItemRect(item).center();
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
  }
  void Leave(QWidget* field) {
    // Moving the focus to the list takes it from the edit field, and that loss of focus is what
    // starts the save.
    List()->setFocus();
    QApplication::processEvents();
  }
};

TEST_F(QuoteExportDialog, RowsAndToggles) {
  ASSERT_EQ(List()->topLevelItemCount(), 2);
  const QTreeWidgetItem* eur = List()->topLevelItem(0);
  EXPECT_EQ(eur->text(0), "EUR/USD");
  EXPECT_EQ(eur->text(1), "");
  EXPECT_EQ(eur->text(2), "EURUSD_BID");
  EXPECT_EQ(eur->text(3), "EURUSD_ASK");
  const int widths[] = {70, 50, 100, 100};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(List()->columnWidth(c), widths[c]);
  EXPECT_EQ(Control<IpAddressEdit>("1002")->text(), "127.0.0.1");
  EXPECT_EQ(Control<QLineEdit>("1122")->text(), "2010");

  // One double click has to do four things: mark the row, tick the check box, show the row's name
  // in its field and write the file at once.
  DoubleClickRow(1);
  EXPECT_EQ(List()->topLevelItem(1)->text(1), "ON");
  EXPECT_TRUE(Control<QCheckBox>("1119")->isChecked());
  EXPECT_EQ(Control<QLineEdit>("1060")->text(), "GBP/USD");
  EXPECT_NE(Config().find("GBPUSD=1\r\n"), std::string::npos) << Config();
  // The row is still selected after the double click, so the check box acts on the same symbol and
  // has to clear both its cell and its saved flag.
  Control<QCheckBox>("1119")->click();
  QApplication::processEvents();
  EXPECT_EQ(List()->topLevelItem(1)->text(1), "");
  EXPECT_FALSE(Control<QCheckBox>("1119")->isChecked());
  EXPECT_NE(Config().find("GBPUSD=0\r\n"), std::string::npos);
  EXPECT_EQ(exporter->Symbols()[1].exportFlag, 0);
}

TEST_F(QuoteExportDialog, NamesPortAndAddress) {
  List()->setCurrentItem(List()->topLevelItem(0));
  QApplication::processEvents();
  QLineEdit* bid = Control<QLineEdit>("1010");
  bid->setFocus();
  bid->selectAll();
  QTest::keyClicks(bid, "EUR");
  EXPECT_EQ(List()->topLevelItem(0)->text(2), "EUR") << "the cell follows each keystroke";
  EXPECT_EQ(Config(), "") << "not saved while the field has the focus";
  Leave(bid);
  EXPECT_NE(Config().find("EURUSD_BID=EUR\r\n"), std::string::npos) << Config();
  bid->setFocus();
  // Thirty letters exceed the field whether or not the earlier text is replaced, so the stored
  // name has to stop at 19 bytes.
  QTest::keyClicks(bid, std::string(30, 'X').c_str());
  EXPECT_EQ(exporter->Symbols()[0].bidName.size(), 19u) << "a name holds at most 19 bytes";

  QLineEdit* port = Control<QLineEdit>("1122");
  port->setFocus();
  // 70000 is above 65535, the highest port. setText() bypasses any validator of the field, so the
  // check made on leaving it is the one under test: one notice, and the old port back.
  port->setText("70000");
  Leave(port);
  ASSERT_EQ(recorder->boxes.size(), 1u);
  EXPECT_EQ(port->text(), "2010") << "a refused port shows the stored one again";
  port->setFocus();
  port->setText("2020");
  Leave(port);
  EXPECT_EQ(exporter->Endpoint().port, 2020);
  EXPECT_NE(Config().find("PORT=2020\r\n"), std::string::npos);

  auto* address = Control<IpAddressEdit>("1002");
  address->setFocus();
  address->selectAll();
  // Unlike the names and the port, the address is stored and saved while it is typed, without
  // leaving the field. 0x0A010203 is 10.1.2.3.
  QTest::keyClicks(address, "10.1.2.3");
  EXPECT_EQ(exporter->Endpoint().address, 0x0A010203u);
  EXPECT_NE(Config().find("ADDRESS=10.1.2.3\r\n"), std::string::npos);
}

TEST_F(QuoteExportDialog, WithoutASelectedRowNothingChangesAndOkHides) {
  // The list has rows but none is selected, so the click has no symbol to act on: the box has to
  // go back to unticked, and no file may appear.
  List()->clearSelection();
  Control<QCheckBox>("1119")->click();
  QApplication::processEvents();
  EXPECT_FALSE(Control<QCheckBox>("1119")->isChecked());
  EXPECT_EQ(exporter->Symbols()[0].exportFlag, 0);
  EXPECT_EQ(exporter->Symbols()[1].exportFlag, 0);
  EXPECT_EQ(Config(), "");
  // The button hides the window and does not destroy it, so the object can still be asked for its
  // state.
  dialog->findChild<QPushButton*>("1")->click();
  EXPECT_FALSE(dialog->isVisible());
}

}  // namespace
