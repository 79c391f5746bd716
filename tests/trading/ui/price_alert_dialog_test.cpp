// The price alerts window over its own services: an alert goes exactly
// once (window, alarm, order window when asked) and leaves the list with
// its subscription released; two in one update both go, the later first;
// a delete after an earlier trigger removes the row's own alert.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

#include "data/data_manager.h"
#include "foundation/scoped_seam.h"
#include "platform/ui/dialogs.h"
#include "shell/ui/background_list_ctrl.h"
#include "shell/ui/velmora_view.h"
#include "trading/ui/dlg_price_alert.h"

using trading_views::Dlg_PriceAlert;
using trading_views::PriceAlertServices;

namespace {

// Builds a one-row update. Only the instrument and the two prices are set; whatever else a TICK
// holds stays as its construction leaves it.
Npp_Table<QueryResponse::TICK> Rates(int instrument, double bid, double ask) {
  Npp_Table<QueryResponse::TICK> table;
  QueryResponse::TICK tick;
  tick.InstrumentId = instrument;
  tick.Bid = bid;
  tick.Ask = ask;
  table.pushBack(tick);
  return table;
}

// Each service writes a line into one shared log, so a test can compare the order of calls across
// subscriptions, windows, sounds and orders, not just their presence.
struct PriceAlertWindow : ::testing::Test {
  DataManager manager;
  std::shared_ptr<platform::ui::ScriptedDialogs> boxes = std::make_shared<platform::ui::ScriptedDialogs>();
  // Initialised from boxes, so it has to be declared after it.
  ScopedSeam<std::shared_ptr<platform::ui::DialogHandler>> boxSeam{platform::ui::SetDialogHandler, boxes};
  std::vector<std::string> events;
  std::unique_ptr<Dlg_PriceAlert> dialog;

  void SetUp() override {
    CVelmoraView::SetDataManager(&manager);
    PriceAlertServices s;
    // Ids are 1 and 2 while the list lines are 0 and 1, so a mix-up of line and id shows in the
    // log.
    s.instruments = [] {
      return std::vector<PriceAlertServices::Instrument>{{1, "EUR|USD", "1.1990"}, {2, "USD|JPY", "135.20"}};
    };
    s.subscribe = [this](int id, bool on) { events.push_back((on ? "subscribe " : "release ") + std::to_string(id)); };
    s.showAlert = [this](const std::string& a, const std::string& b) { events.push_back("alert: " + a + " | " + b); };
    s.playSound = [this](const std::string& file) { events.push_back("sound: " + file); };
    s.openOrder = [this](int id) { events.push_back("order dialog: " + std::to_string(id) + " buy"); };
    dialog = std::make_unique<Dlg_PriceAlert>(s);
  }
  // The order matters: the dialog goes while the manager is still installed and the log its
  // callbacks write to still exists, and the manager runs once more before the views lose their
  // pointer to it.
  void TearDown() override {
    dialog.reset();
    manager.Run();
    CVelmoraView::SetDataManager(nullptr);
  }
  void Add(int line, const char* threshold, bool above, bool order = false) {
    dialog->SetForm(line, threshold, above, order);
    dialog->Add();
  }
  // Hands over the log and empties it, so the next expectation sees only what happened since.
  std::vector<std::string> Take() { return std::exchange(events, {}); }
};

TEST_F(PriceAlertWindow, AnAboveAlertGoesOnceWhenTheAskPassesTheLevel) {
  EXPECT_EQ(dialog->Threshold()->text(), "1.1990");  // the first instrument's bid
  Add(0, "1.2000", true);
  EXPECT_EQ(Take(), std::vector<std::string>{"subscribe 1"});
  EXPECT_EQ(dialog->List()->topLevelItem(0)->text(2), "Выше");

  // An ask equal to the level does not trigger; the comparison is strict.
  dialog->OnRates(Rates(1, 1.1990, 1.2000));
  EXPECT_TRUE(Take().empty());
  // The ask of 1.2001 triggers although the bid, 1.1991, is still under the level. The next update
  // is higher again but must add nothing to the log.
  dialog->OnRates(Rates(1, 1.1991, 1.2001));
  dialog->OnRates(Rates(1, 1.1995, 1.2005));
  EXPECT_EQ(Take(), (std::vector<std::string>{"release 1", "alert: Рынок Выше | EUR|USD 1.2", "sound: sound\\alarm.wav"}));
  EXPECT_EQ(dialog->List()->topLevelItemCount(), 0);
  EXPECT_TRUE(dialog->Alerts().Alerts().empty());
}

// The alerts are released from the last to the first, then announced in the order they were added.
// Only the second was added with the order flag, so one order window opens.
TEST_F(PriceAlertWindow, TwoAlertsInOneUpdateBothGoAndTheLaterIsReleasedFirst) {
  Add(0, "1.3000", false);
  Add(1, "130", true, true);
  Take();
  Npp_Table<QueryResponse::TICK> both = Rates(1, 1.2, 1.2002);
  QueryResponse::TICK yen;
  yen.InstrumentId = 2;
  yen.Bid = 135.2;
  yen.Ask = 135.22;
  both.pushBack(yen);
  dialog->OnRates(both);
  EXPECT_EQ(Take(), (std::vector<std::string>{"release 2", "release 1", "alert: Рынок Ниже | EUR|USD 1.3",
                                              "sound: sound\\alarm.wav", "alert: Рынок Выше | USD|JPY 130",
                                              "sound: sound\\alarm.wav", "order dialog: 2 buy"}));
  EXPECT_EQ(dialog->List()->topLevelItemCount(), 0);
}

TEST_F(PriceAlertWindow, DeleteAfterAnEarlierTriggerRemovesTheChosenAlert) {
  Add(0, "1.2000", true);   // id a: goes first
  Add(1, "140", true);      // id b
  Add(0, "1.0000", false);  // id c: the one to delete
  // The ask of 1.2003 sets off only the first alert: the third waits for a price under 1.0000 and
  // the yen gets no tick. The third alert thereby moves from row 2 to row 1.
  dialog->OnRates(Rates(1, 1.2001, 1.2003));
  ASSERT_EQ(dialog->List()->topLevelItemCount(), 2);
  Take();
  dialog->List()->setCurrentItem(dialog->List()->topLevelItem(1));
  dialog->DeleteCurrent();
  // The log was emptied after the trigger, so this release belongs to the deleted alert.
  EXPECT_EQ(Take(), std::vector<std::string>{"release 1"});
  ASSERT_EQ(dialog->Alerts().Alerts().size(), 1u);
  EXPECT_EQ(dialog->Alerts().Alerts()[0].instrument, 2);
  EXPECT_EQ(dialog->List()->topLevelItem(0)->text(0), "USD|JPY");
}

}  // namespace

TEST_F(PriceAlertWindow, APriceThatIsNoPositiveNumberIsRefusedWithTheWrongPriceBox) {
  const struct {
    const char* typed;
    const char* box;
  } cases[] = {{"", "Неверная цена в поле «Цена»: цена не указана."},
               {"abc", "Неверная цена в поле «Цена»: «abc»."},
               {"-1", "Неверная цена в поле «Цена»: «-1»."}};
  for (const auto& [text, box] : cases) {
    SCOPED_TRACE(text);
    // Counted before each try, so that exactly one new box per refused text is proved.
    const std::size_t shown = boxes->Records().size();
    Add(0, text, true);
    ASSERT_EQ(boxes->Records().size(), shown + 1);
    EXPECT_EQ(boxes->Records().back().text, box);
    EXPECT_EQ(dialog->List()->topLevelItemCount(), 0);
  }
  EXPECT_TRUE(Take().empty());  // nothing subscribed
  // A decimal comma is a point: the alert waits for 1.09, not 1.
  Add(0, "1,0900", true);
  ASSERT_EQ(dialog->Alerts().Alerts().size(), 1u);
  EXPECT_DOUBLE_EQ(dialog->Alerts().Alerts()[0].threshold, 1.09);
  // Both prices lie between 1 and 1.09. Had the text been cut at the comma, the level would be 1
  // and this update would trigger; the log holds just the subscription.
  dialog->OnRates(Rates(1, 1.05, 1.0502));
  EXPECT_EQ(Take(), std::vector<std::string>{"subscribe 1"});
}

// The two alerts differ in instrument, direction and order flag, so the columns are measured
// against both variants of their values.
TEST_F(PriceAlertWindow, EveryColumnShowsItsHeaderAndItsWidestValueWhole) {
  Add(0, "1.08535", true, true);
  Add(1, "135.205", false);
  const BackgroundListCtrl* list = dialog->List();
  for (int c = 0; c < list->columnCount(); ++c) {
    SCOPED_TRACE(c);
    EXPECT_GE(list->columnWidth(c), list->header()->sectionSizeHint(c)) << "header";
    for (int r = 0; r < list->topLevelItemCount(); ++r)
      EXPECT_GE(list->columnWidth(c), list->WidthToShow(c, list->topLevelItem(r)->text(c)))
          << list->topLevelItem(r)->text(c).toStdString();
  }
}
