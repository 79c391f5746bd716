// The filter dialog's volume fields: OK refuses a bound that is no whole
// number with a box naming the field and quoting what it holds, and the
// dialog stays open; whole numbers are taken. Without an instrument list
// the instruments stay as they were.
#include "shell/ui/table_filter_dlg.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <memory>
#include <string>

#include "data/client_data.h"
#include "foundation/scoped_seam.h"
#include "platform/ui/dialogs.h"

TEST(TableFilterDialog, AVolumeThatIsNoWholeNumberIsRefusedByItsFieldsName) {
  auto boxes = std::make_shared<platform::ui::ScriptedDialogs>();
  ScopedSeam<std::shared_ptr<platform::ui::DialogHandler>> seam{platform::ui::SetDialogHandler, boxes};
  const struct {
    const char* from;
    const char* to;
    const char* box;  // none: taken
  } cases[] = {
      {"1O", "5", "Поле «Объем от»: «1O» — не целое число. Введите целое число."},
      {"1", "5,5", "Поле «Объем до»: «5,5» — не целое число. Введите целое число."},
      {"x", "y", "Поле «Объем от»: «x» — не целое число. Введите целое число."},
      {"1", "", "Поле «Объем до» пусто. Введите целое число."},
      {"2", "7", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.to);
    Npp_TableFilterDlg dialog("Котировки", 0, TableFilter{});
    dialog.findChild<QLineEdit*>("1018")->setText(QString::fromUtf8(c.from));
    dialog.findChild<QLineEdit*>("1017")->setText(QString::fromUtf8(c.to));
    const std::size_t shown = boxes->Records().size();
    dialog.accept();
    if (c.box) {
      ASSERT_EQ(boxes->Records().size(), shown + 1);
      EXPECT_EQ(boxes->Records().back().text, c.box);
      EXPECT_NE(dialog.result(), QDialog::Accepted);
    } else {
      EXPECT_EQ(boxes->Records().size(), shown);
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_EQ(dialog.Filter().Volume().From(), 2);
      EXPECT_EQ(dialog.Filter().Volume().To(), 7);
    }
  }
}

// Opened while the program knows no instrument list, the dialog has no
// instrument to choose: OK leaves the filter's instruments as they were
// (here awaiting the list), never a filter of none.
TEST(TableFilterDialog, WithoutAnInstrumentListOkKeepsTheFiltersInstruments) {
  ClientData::instance().Instruments().Clear();
  TableFilter waiting;
  Npp_TableFilterDlg dialog("Котировки", 0, waiting);
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.Filter().Instruments().AwaitsList());
  EXPECT_TRUE(dialog.Filter().Instruments().Contains(3));
}
