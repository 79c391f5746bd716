// The action views' dialogs and double clicks: the dialogs read back what
// the user typed (decimal commas, no expiry, the cancel-order ending), the
// views find the clicked record however the grid is sorted, send the right
// query or none, and a view-only login gets no dialog.
#include <gtest/gtest.h>

#include <limits>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/tasks/view_messages.h"
#include "foundation/localized_text.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "protocol/logon_info.h"
#include "shell/ui/marlo_grid_ctrl.h"
#include "tests/trading/core/view_requests.h"
#include "tests/trading/core/sample_orders.h"
#include "trading/core/order_requests.h"
#include "trading/ui/action_dialogs.h"
#include "trading/ui/action_views.h"
#include "trading/ui/table_views.h"
#include "trading/ui/view_request_wait.h"

using namespace trading_views;
namespace ui = platform::ui;

namespace {

using test_support::Params;

template <class W = QLineEdit>
W* Field(QWidget* dialog, int id) {
  return dialog->findChild<W*>(QString::number(id));
}

void Type(QWidget* dialog, int id, const char* text) {
  auto* edit = Field(dialog, id);
  edit->setText(QString::fromUtf8(text));
  emit edit->editingFinished();
}

void Press(QWidget* dialog, int id) { Field<QPushButton>(dialog, id)->click(); }


std::string Res(unsigned id) { return RuResString(id).GetText(); }

// A price text the dialog read: the same number as `want` in the "C" format
// (a point, any decimals), or empty.
void ExpectRead(const std::string& read, const std::string& want) {
  EXPECT_EQ(read.find(','), std::string::npos) << read;
  if (want.empty()) {
    EXPECT_EQ(read, "");
    return;
  }
  EXPECT_EQ(platform::text::ParseDouble(read), platform::text::ParseDouble(want)) << read;
}

}  // namespace

TEST(ActionDialogs, PendingOrderReadsBackWhatWasTyped) {
  trading::PendingOrderForm form;
  form.ticket = "12";
  form.price = "1.07";
  form.stop = "1.05";
  form.expiry = OleDateTime(2026, 12, 20, 0, 0, 0);
  Dlg_PendingOrder dialog;
  dialog.SetForm(form);
  EXPECT_FALSE(Field<QWidget>(&dialog, 1100)->isEnabled());  // no good-till date
  EXPECT_FALSE(Field(&dialog, 1104)->isEnabled());  // active: nothing to activate

  Type(&dialog, 1004, "1,2345");
  EXPECT_EQ(Field(&dialog, 1004)->text(), "1.2345");
  Field(&dialog, 1024)->setText("1,2");  // not left: only OK turns the comma
  Field<QCheckBox>(&dialog, 1152)->click();
  EXPECT_EQ(Field(&dialog, 1004)->text(), "1.2345");  // the trailing boxes change no text
  Press(&dialog, 1);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Form().price, "1.2345");
  EXPECT_EQ(dialog.Form().stop, "1.2");
  EXPECT_TRUE(dialog.Form().trailingEntry);
  EXPECT_TRUE(trading::IsNoExpiry(dialog.Form().expiry));

  // With a good-till date: the date of 1100 with the time of 1101.
  form.goodTill = true;
  form.expiry = OleDateTime(2026, 12, 20, 15, 30, 0);
  dialog.SetForm(form);
  EXPECT_TRUE(Field<QWidget>(&dialog, 1101)->isEnabled());
  Press(&dialog, 1);
  EXPECT_EQ(dialog.Form().expiry.GetDay(), 20);
  EXPECT_EQ(dialog.Form().expiry.GetHour(), 15);
  EXPECT_EQ(dialog.Form().expiry.GetMinute(), 30);
}

TEST(ActionDialogs, CancelOrderEndsWithTenAndReadsNothing) {
  trading::PendingOrderForm form;
  form.ticket = "12";
  form.price = "1.07";
  Dlg_PendingOrder dialog;
  dialog.SetForm(form);
  Field(&dialog, 1004)->setText("9");
  Press(&dialog, 1069);
  EXPECT_EQ(dialog.result(), Dlg_PendingOrder::kCancelOrder);
  EXPECT_EQ(dialog.Form().price, "1.07");
}

TEST(ActionDialogs, StopLimitShowsTheTrailingDistanceAndReadsBack) {
  trading::StopLimitForm form;
  form.SetStopDistance(20);
  form.trailing = true;
  form.currency = "EUR|USD";
  StopLimitDlg dialog;
  dialog.SetForm(form);
  const DialogFields fields = dialog.Fields();
  ASSERT_GE(fields.size(), 2u);
  EXPECT_EQ(fields[0], (std::pair<int, std::string>{1024, "20"}));
  EXPECT_EQ(fields[1], (std::pair<int, std::string>{1152, "1"}));
  EXPECT_TRUE(Field(&dialog, 1104)->isEnabled());  // not active: the activation price is typed
  Field<QCheckBox>(&dialog, 1052)->click();
  EXPECT_FALSE(Field(&dialog, 1104)->isEnabled());

  Type(&dialog, 1025, "1,2");
  EXPECT_EQ(Field(&dialog, 1025)->text(), "1.2");
  Press(&dialog, 1);
  EXPECT_EQ(dialog.Form().stop, "20");
  EXPECT_EQ(dialog.Form().limit, "1.2");
  EXPECT_TRUE(dialog.Form().active);
  EXPECT_TRUE(trading::IsNoExpiry(dialog.Form().expiry));

  StopLimitDlg cancelled;
  Press(&cancelled, 2);
  EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

// What is typed is what is sent: "Применить" with a price that is not
// wholly a number (or a pending price not above 0) shows the wrong-price
// box naming the field and quoting its text, and keeps the dialog open with
// the text as typed, leaving the field included; a number with a comma or a
// point, blanks around it, or an empty level goes through.
TEST(ActionDialogs, ApplyRefusesAPriceThatIsNoNumberAndKeepsItAsTyped) {
  auto boxes = std::make_shared<ui::ScriptedDialogs>();
  auto old = ui::SetDialogHandler(boxes);
  const auto box = [](int id, const std::string& typed) {
    const std::string field = id == 1004 ? "Цена открытия" : id == 1024 ? "Стоп" : id == 1025 ? "Лимит" : "Активизировать";
    return "Неверная цена в поле «" + field + "»: " + (typed.empty() ? "цена не указана." : "«" + typed + "».");
  };
  const struct {
    const char* typed;
    bool refused;       // as a stop, limit or activation price
    bool priceRefused;  // as a pending order's price
    const char* read;   // what the form reads after Apply
  } cases[] = {
      {"1.O800", true, true, nullptr},  {"1,08,20", true, true, nullptr}, {"abc", true, true, nullptr},
      {"-", true, true, nullptr},       {"1e999", true, true, nullptr},   {"1.08 1", true, true, nullptr},
      {"1,0800", false, false, "1.0800"}, {" 1.0800 ", false, false, "1.0800"}, {"", false, true, ""},
      {"0", false, true, "0"},          {"-1,5", false, true, "-1.5"},
  };
  for (const auto& c : cases) {
    for (const int id : {1004, 1024, 1025, 1104}) {
      SCOPED_TRACE(std::string("pending order ") + std::to_string(id) + " \"" + c.typed + '"');
      trading::PendingOrderForm form;
      form.ticket = "12";
      form.price = "1.0700";
      form.active = false;  // the activation price can be typed
      form.digits = 4;
      Dlg_PendingOrder dialog;
      dialog.SetForm(form);
      const std::size_t before = boxes->Records().size();
      Type(&dialog, id, c.typed);
      Press(&dialog, 1);
      const bool refused = id == 1004 ? c.priceRefused : c.refused;
      EXPECT_EQ(dialog.result() == QDialog::Accepted, !refused);
      ASSERT_EQ(boxes->Records().size(), before + (refused ? 1 : 0));
      if (refused) {
        // The text quoted as the field shows it (a number left as the
        // dialogs show prices).
        EXPECT_EQ(boxes->Records().back().text, box(id, Field(&dialog, id)->text().toStdString()));
        EXPECT_EQ(boxes->Records().back().kind, ui::NoticeKind::Error);
        if (c.read == nullptr) {
          EXPECT_EQ(Field(&dialog, id)->text().toStdString(), c.typed);
        }
        continue;
      }
      const trading::PendingOrderForm& read = dialog.Form();
      ExpectRead(id == 1004 ? read.price : id == 1024 ? read.stop : id == 1025 ? read.limit : read.activation, c.read);
    }
    for (const int id : {1024, 1025, 1104}) {
      SCOPED_TRACE(std::string("stop/limit ") + std::to_string(id) + " \"" + c.typed + '"');
      trading::StopLimitForm form;
      form.digits = 4;
      StopLimitDlg dialog;
      dialog.SetForm(form);
      const std::size_t before = boxes->Records().size();
      Type(&dialog, id, c.typed);
      Press(&dialog, 1);
      EXPECT_EQ(dialog.result() == QDialog::Accepted, !c.refused);
      ASSERT_EQ(boxes->Records().size(), before + (c.refused ? 1 : 0));
      if (c.refused) {
        // The text quoted as the field shows it (a number left as the
        // dialogs show prices).
        EXPECT_EQ(boxes->Records().back().text, box(id, Field(&dialog, id)->text().toStdString()));
        EXPECT_EQ(Field(&dialog, id)->text().toStdString(), c.typed);
        continue;
      }
      const trading::StopLimitForm& read = dialog.Form();
      ExpectRead(id == 1024 ? read.stop : id == 1025 ? read.limit : read.activation, c.read);
    }
  }
  // An activation price that cannot be typed (the order is active) is not
  // read.
  trading::StopLimitForm active;
  active.active = true;
  active.activation = "abc";
  StopLimitDlg dialog;
  dialog.SetForm(active);
  Press(&dialog, 1);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  ui::SetDialogHandler(old);
}

// A dialog opened again (after a change that never went out) keeps the
// good-till date and time as they were typed, never the date of none that
// an Apply without good till reads: ticking good till then offers that date,
// not 22/05/1998.
TEST(ActionDialogs, ADialogOpenedAgainKeepsTheTypedDateNotTheDateOfNone) {
  trading::StopLimitForm form;
  form.expiry = OleDateTime(2026, 12, 20, 10, 0, 0);
  StopLimitDlg dialog;
  dialog.SetForm(form);
  auto* date = Field<QDateEdit>(&dialog, 1100);
  auto* time = Field<QTimeEdit>(&dialog, 1101);
  date->setDate(QDate(2027, 1, 5));
  time->setTime(QTime(16, 45));
  Press(&dialog, 1);
  EXPECT_TRUE(trading::IsNoExpiry(dialog.Form().expiry));
  dialog.SetForm(dialog.Form());
  EXPECT_EQ(date->date(), QDate(2027, 1, 5));
  EXPECT_EQ(time->time(), QTime(16, 45));
  Field<QCheckBox>(&dialog, 1099)->click();
  Press(&dialog, 1);
  EXPECT_EQ(dialog.Form().expiry.GetYear(), 2027);
  EXPECT_EQ(dialog.Form().expiry.GetHour(), 16);

  // A dialog filled with none opens on today, not on 1998.
  trading::PendingOrderForm none;
  none.expiry = trading::NoExpiryDate();
  Dlg_PendingOrder pending;
  pending.SetForm(none);
  EXPECT_EQ(Field<QDateEdit>(&pending, 1100)->date(), QDate::currentDate());
}

TEST(ActionDialogs, StopLimitResultBoxes) {
  auto boxes = std::make_shared<ui::ScriptedDialogs>();
  auto old = ui::SetDialogHandler(boxes);
  const struct {
    double result;
    unsigned text;  // 0: no box
    ui::NoticeKind kind;
  } cases[] = {{-1, 189, ui::NoticeKind::Warning}, {-3, 189, ui::NoticeKind::Warning},
               {0, 191, ui::NoticeKind::Warning},  {1, 192, ui::NoticeKind::Warning},
               {2, 190, ui::NoticeKind::Information}, {0.5, 0, ui::NoticeKind::Information}};
  for (const auto& c : cases) {
    const std::size_t before = boxes->Records().size();
    ShowStopLimitChangeResult(c.result);
    const auto records = boxes->Records();
    if (!c.text) {
      EXPECT_EQ(records.size(), before) << c.result;
      continue;
    }
    ASSERT_EQ(records.size(), before + 1) << c.result;
    EXPECT_EQ(records.back().text, Res(c.text)) << c.result;
    EXPECT_EQ(records.back().kind, c.kind) << c.result;
  }
  // A refused change is the workers' own text.
  EXPECT_EQ(ReadStopLimitChange({trading::RequestOutcome::kRefused, std::nullopt})->text, Res(188));
  ui::SetDialogHandler(old);
}

namespace {

// A view on a grid, fed one table, with its dialogs and queries caught.
class ActionViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Npp_Instrument eur(1);
    eur.m_label = "EUR|USD";
    eur.m_currency = "EUR/USD";
    eur.m_imm = 100000;
    eur.m_pips = 0.0001;
    ClientData::instance().Instruments().Replace({eur});
    LogonInfo::Global().SetAccessLevel(0);
    CVelmoraView::SetDataManager(&manager);
    CGridView::SetDialogRunner([](QDialog&) { return true; });
    old = ui::SetDialogHandler(boxes);
    SetViewRequestSender([this](std::unique_ptr<GenericQuery> query, ViewAnswerReader read) {
      sent.push_back(std::move(query));
      reader = std::move(read);
      return wentOut;
    });
    SetOrderOpener([this](QWidget*, int instrument, long long amount, bool sell, int close) {
      opened = {instrument, amount, sell ? 1 : 0, close};
    });
  }
  void TearDown() override {
    SetActionDialogRunner({});
    SetViewRequestSender({});
    SetOrderOpener({});
    CGridView::SetDialogRunner({});
    ui::SetDialogHandler(old);
    manager.Run();
    manager.Shutdown();
    CVelmoraView::SetDataManager(nullptr);
    ClientData::instance().Instruments().Clear();
  }
  template <class View, class Record>
  void Show(View& view, platform::ui::UINT message, std::initializer_list<Record> records) {
    view.resize(800, 300);
    view.OnInitialUpdate();
    Npp_Table<Record> table;
    for (const Record& r : records) table.pushBack(r);
    view.WindowProc(message, 0, view_msg::Envelope(table).lparam());
  }
  // Runs `act` on the dialog the view opens and records its fields.
  void OnDialog(std::function<void(QDialog&)> act) {
    SetActionDialogRunner([this, act](QDialog& dialog) {
      ++dialogs;
      if (auto* d = dynamic_cast<StopLimitDlg*>(&dialog)) fields = d->Fields();
      if (auto* d = dynamic_cast<Dlg_PendingOrder*>(&dialog)) fields = d->Fields();
      act(dialog);
      return dialog.result();
    });
  }
  // A stop/limit dialog: its stop typed and applied the first time; shown
  // again, it holds what was typed and is closed.
  void StopTypedThenClosed(int& runs) {
    OnDialog([this, &runs](QDialog& d) {
      if (++runs == 1) {
        Type(&d, 1024, "1,0550");
        Press(&d, 1);
      } else {
        EXPECT_EQ(FieldValue(1024), "1.0550");
        Press(&d, 2);
      }
    });
  }
  std::string FieldValue(int id) const {
    for (const auto& [key, value] : fields)
      if (key == id) return value;
    return "?";
  }

  DataManager manager;
  std::shared_ptr<ui::ScriptedDialogs> boxes = std::make_shared<ui::ScriptedDialogs>();
  std::shared_ptr<ui::DialogHandler> old;
  std::vector<std::unique_ptr<GenericQuery>> sent;
  ViewAnswerReader reader;
  bool wentOut = true;  // what the sender says of each query
  std::vector<long long> opened;
  int dialogs = 0;
  DialogFields fields;
};

using test_support::PendingOrder;

// An open buy of one lot, ticket 77, its stop at 1.06.
QueryResponse::TRADES BoughtTrade77() {
  QueryResponse::TRADES t;
  t.ID = 77;
  t.INSTRUMENT = 1;
  t.SIDE = 1;
  t.LOTS = 1;
  t.OPENRATE = 1.07;
  t.CLOSERATE = 1.0712;
  t.STOP = 1.06;
  t.EXPIRE = trading::NoExpiryDate();
  return t;
}

}  // namespace

TEST_F(ActionViewTest, PendingOrderChangeCancelAndWrongPrice) {
  CGTCOrdersView view;
  Show(view, view_msg::kPendingOrders, {PendingOrder(11, 1.07), PendingOrder(12, 1.08)});
  // Sorted by ticket, highest first: grid row 1 is order 12.
  view.Grid()->SortTextItems(1, false);
  ASSERT_EQ(view.Grid()->GetItemText(1, 1), "12");

  OnDialog([](QDialog& d) {
    Type(&d, 1004, "1,0810");
    Press(&d, 1);
  });
  view.ActAt(1, 1);
  EXPECT_EQ(FieldValue(1070), "12");
  // The price shown as the chart shows it, every decimal of the instrument;
  // on the wire in the "C" format.
  EXPECT_EQ(FieldValue(1004), "1.0800");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->number(), 131u);
  EXPECT_EQ(Params(*sent[0]).substr(0, 10), "12|1.0810|");
  EXPECT_EQ(reader({trading::RequestOutcome::kAnswer, 1.0})->text, Res(185));
  EXPECT_EQ(reader({trading::RequestOutcome::kRefused, std::nullopt})->text, Res(181));

  OnDialog([](QDialog& d) { Press(&d, 1069); });
  view.ActAt(2, 3);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]->number(), 121u);
  EXPECT_EQ(Params(*sent[1]), "11");
  EXPECT_EQ(reader({trading::RequestOutcome::kAnswer, 1.0})->text, Res(182));

  OnDialog([](QDialog& d) {
    Type(&d, 1004, "0");
    Press(&d, 1);
  });
  view.ActAt(1, 1);
  EXPECT_EQ(sent.size(), 2u);  // nothing sent
  ASSERT_FALSE(boxes->Records().empty());
  EXPECT_EQ(boxes->Records().back().text, "Неверная цена в поле «Цена открытия»: «0».");
  EXPECT_EQ(boxes->Records().back().kind, ui::NoticeKind::Error);

  // Closing the dialog sends nothing; the header opens nothing.
  OnDialog([](QDialog& d) { Press(&d, 2); });
  view.ActAt(1, 1);
  view.ActAt(0, 1);
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(dialogs, 4);
}

TEST_F(ActionViewTest, PositionReviewKeepsTheTrailingDistance) {
  QueryResponse::POSITION_REVIEW p;
  p.INSTRUMENT = 1;
  p.BUYSELL = "Buy";  // any case
  p.TOTALVOLUME = 100000;
  p.TRAIL = 2;
  p.SLRATE = 20;
  p.PEAK = 1.0712;
  CPositionView view;
  Show(view, view_msg::kTable, {p});
  ASSERT_EQ(view.Grid()->GetRowCount(), 3);  // the position and TOTAL

  OnDialog([](QDialog& d) { Press(&d, 1); });
  view.ActAt(1, 7);
  EXPECT_EQ(FieldValue(1024), "20");
  EXPECT_EQ(FieldValue(1152), "1");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->number(), 124u);
  EXPECT_EQ(Params(*sent[0]), "1|20.000000|0.000000|1|1998-05-22 00:00:00|2|1|0");
  EXPECT_EQ(reader({trading::RequestOutcome::kAnswer, 2.0})->text, Res(190));

  view.ActAt(2, 0);  // TOTAL
  EXPECT_EQ(dialogs, 1);
}

// The position's change writes its stop and limit on every trade of the
// position, and the row shows a level only where every trade holds one: a
// take-profit on one trade of two is shown nowhere, and an empty «Лимит»
// would remove it. Where every trade holds the same level the dialog
// fills it in; otherwise it says, above «Применить», what the empty field
// removes from which trade (every trade's, while no open trades came).
TEST_F(ActionViewTest, APositionsEmptyLevelIsFilledWhereItsTradesShareOneOrSaysWhatItRemoves) {
  const auto trade = [](int id, bool buy, double stop, double limit, double trail = 0, double peak = 0) {
    QueryResponse::TRADES t;
    t.ID = id;
    t.INSTRUMENT = 1;
    t.SIDE = buy ? 1 : 0;
    t.LOTS = 1;
    t.STOP = stop;
    t.LIMIT = limit;
    t.TRAIL = trail;
    t.PEAK = peak;
    t.EXPIRE = trading::NoExpiryDate();
    return t;
  };
  const std::string noStop = "Поле «Стоп» пусто: «Применить» снимет стопы ";
  const std::string noLimit = "Поле «Лимит» пусто: «Применить» снимет лимиты ";
  const struct {
    const char* name;
    std::optional<std::vector<QueryResponse::TRADES>> trades;  // none: no open trades came
    std::string stop, limit;                                   // as the dialog opens
    std::string note;                                          // the note as it opens
    std::string sent;                                          // stop|limit as sent after Apply
  } cases[] = {
      {"no open trades came yet", std::nullopt, "", "",
       noStop + "всех сделок этой позиции.\n" + noLimit + "всех сделок этой позиции.", "0.000000|0.000000"},
      {"the hand trade's take-profit alone",
       std::vector{trade(5030, true, 0, 1.255), trade(5034, true, 0, 0), trade(5040, false, 1.3, 1.2)}, "", "",
       noLimit + "сделок этой позиции (№5030: 1.2550).", "0.000000|0.000000"},
      {"every trade the same levels",
       std::vector{trade(5030, true, 1.23, 1.255), trade(5034, true, 1.23, 1.255)}, "1.2300", "1.2550", "",
       "1.230000|1.255000"},
      {"different levels, one trailing stop",
       std::vector{trade(5030, true, 20, 1.255, 20, 1.2301), trade(5034, true, 1.23, 1.26), trade(5038, true, 1.22, 1.27),
                   trade(5042, true, 1.21, 1.28), trade(5046, true, 1.2, 1.29)},
       "", "",
       noStop + "сделок этой позиции (№5030: T1.2301; №5034: 1.2300; №5038: 1.2200 и еще 2).\n" + noLimit +
           "сделок этой позиции (№5030: 1.2550; №5034: 1.2600; №5038: 1.2700 и еще 2).",
       "0.000000|0.000000"},
      {"no trade holds a level", std::vector{trade(5030, true, 0, 0)}, "", "", "", "0.000000|0.000000"},
  };
  QueryResponse::POSITION_REVIEW p;  // a row that shows no stop and no limit
  p.INSTRUMENT = 1;
  p.BUYSELL = "BUY";
  p.TOTALVOLUME = 200000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPositionView view;
    Show(view, view_msg::kTable, {p});
    if (c.trades) {
      Npp_Table<QueryResponse::TRADES> table;
      for (const auto& t : *c.trades) table.pushBack(t);
      view.WindowProc(view_msg::kTrades, 0, view_msg::Envelope(table).lparam());
    }
    std::string note;
    OnDialog([&note](QDialog& d) {
      note = static_cast<StopLimitDlg&>(d).Note();
      Press(&d, 1);
    });
    sent.clear();
    view.ActAt(1, 0);
    EXPECT_EQ(FieldValue(1024), c.stop);
    EXPECT_EQ(FieldValue(1025), c.limit);
    EXPECT_EQ(note, c.note);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Params(*sent[0]).substr(2, 17), c.sent);
  }

  // A filled limit emptied by the trader says what it removes as it empties,
  // and a limit typed takes the note away.
  CPositionView view;
  Show(view, view_msg::kTable, {p});
  Npp_Table<QueryResponse::TRADES> table;
  for (const auto& t : {trade(5030, true, 0, 1.255), trade(5034, true, 0, 1.255)}) table.pushBack(t);
  view.WindowProc(view_msg::kTrades, 0, view_msg::Envelope(table).lparam());
  std::vector<std::string> notes;
  OnDialog([&notes](QDialog& d) {
    auto& dialog = static_cast<StopLimitDlg&>(d);
    notes.push_back(dialog.Note());
    Type(&d, 1025, "");
    notes.push_back(dialog.Note());
    Type(&d, 1025, "1.2600");
    notes.push_back(dialog.Note());
    Press(&d, 2);
  });
  view.ActAt(1, 0);
  EXPECT_EQ(notes, (std::vector<std::string>{"", noLimit + "сделок этой позиции (№5030: 1.2550; №5034: 1.2550).", ""}));
}

TEST_F(ActionViewTest, OpenTradeClosesOrChangesItsLevels) {
  const QueryResponse::TRADES t = BoughtTrade77();
  CTradesView view;
  Show(view, view_msg::kTrades, {t});

  view.ActAt(1, 5);
  EXPECT_EQ(opened, (std::vector<long long>{1, 100000, 1, 77}));
  EXPECT_EQ(dialogs, 0);

  OnDialog([](QDialog& d) { Press(&d, 1); });
  view.ActAt(1, 13);
  EXPECT_EQ(FieldValue(1024), "1.0600");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->number(), 129u);
  EXPECT_EQ(Params(*sent[0]).substr(0, 12), "77|1.060000|");
}

TEST_F(ActionViewTest, AChangeThatNeverWentOutIsToldAndItsDialogOpensAgainAsTyped) {
  // The connection is down: the change does not go out, the trader is told
  // so (not that it was answered), and the dialog comes back with what was
  // typed; once the connection is back the same Apply sends it.
  CGTCOrdersView view;
  Show(view, view_msg::kPendingOrders, {PendingOrder(11, 1.07)});
  wentOut = false;
  std::vector<std::string> prices;
  OnDialog([&](QDialog& d) {
    prices.push_back(FieldValue(1004));
    if (prices.size() == 1) Type(&d, 1004, "1,0810");
    if (prices.size() == 2) wentOut = true;
    Press(&d, 1);
  });
  view.ActAt(1, 1);
  EXPECT_EQ(prices, (std::vector<std::string>{"1.0700", "1.0810"}));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(Params(*sent[0]), Params(*sent[1]));
  ASSERT_EQ(boxes->Records().size(), 1u);
  EXPECT_EQ(boxes->Records()[0].text, Res(181));
  EXPECT_EQ(boxes->Records()[0].kind, ui::NoticeKind::Warning);

  // The same for a stop/limit change of an open trade; closing the dialog
  // the second time sends nothing more.
  const QueryResponse::TRADES t = BoughtTrade77();
  CTradesView trades;
  Show(trades, view_msg::kTrades, {t});
  wentOut = false;
  int runs = 0;
  StopTypedThenClosed(runs);
  trades.ActAt(1, 13);
  EXPECT_EQ(runs, 2);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2]->number(), 129u);
  ASSERT_EQ(boxes->Records().size(), 2u);
  EXPECT_EQ(boxes->Records()[1].text, Res(188));
}

// The program's own road: the change goes to a worker at once and the
// view's call returns, its waiting window shown, before the change's fate
// is known. The window is the view's, as its dialogs are: it stays above
// the view's window, so a click there does not bury it. The session not
// logged on, the worker finds that it never went out: the trader is told,
// and the dialog comes back as typed.
TEST_F(ActionViewTest, TheViewDoesNotWaitForItsChangeToGoOut) {
  SetViewRequestSender({});
  CTradesView trades;
  Show(trades, view_msg::kTrades, {BoughtTrade77()});
  int runs = 0;
  StopTypedThenClosed(runs);
  trades.ActAt(1, 13);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(boxes->Records().empty());
  std::vector<ViewRequestWait*> shown;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* wait = qobject_cast<ViewRequestWait*>(w); wait && wait->isVisible()) shown.push_back(wait);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->parentWidget(), &trades);
  EXPECT_TRUE(shown[0]->isWindow());
  ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 2; }, 10000));
  ASSERT_EQ(boxes->Records().size(), 1u);
  EXPECT_EQ(boxes->Records()[0].text, Res(188));
  EXPECT_TRUE(trading::WaitForViewRequests(10000));
}

TEST_F(ActionViewTest, ViewOnlyLoginGetsTheRightsBoxAndNoDialog) {
  CGTCOrdersView view;
  Show(view, view_msg::kPendingOrders, {PendingOrder(11, 1.07)});
  view.show();
  OnDialog([](QDialog& d) { Press(&d, 2); });
  platform::gdi::RECT rect{};
  ASSERT_TRUE(view.Grid()->GetCellRect(1, 1, rect));
  const QPoint centre((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);

  LogonInfo::Global().SetAccessLevel(2);
  QTest::mouseDClick(view.Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
  EXPECT_EQ(dialogs, 0);
  ASSERT_FALSE(boxes->Records().empty());
  EXPECT_EQ(boxes->Records().back().text, Res(467));

  LogonInfo::Global().SetAccessLevel(0);
  QTest::mouseDClick(view.Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
  EXPECT_EQ(dialogs, 1);
}

// A server's prices that are no numbers, or absurd ones: each view shows
// in its row what came, nothing falls over, the totals rows add up the
// rows that hold numbers, and a dialog opened on such a row starts from a
// distance of the int range rather than from a cast's garbage.
TEST_F(ActionViewTest, AbsurdServerValuesShowInTheirRowsAndLeaveTheTotalsSound) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Cell {
    int row, column;
    const char* text;
  };
  const auto expectCells = [](auto& view, int rows, std::initializer_list<Cell> cells) {
    ASSERT_EQ(view.Grid()->GetRowCount(), rows);
    for (const Cell& c : cells)
      EXPECT_EQ(view.Grid()->GetItemText(c.row, c.column), std::string(c.text)) << c.row << "," << c.column;
  };

  QueryResponse::GTC nanOrder = PendingOrder(11, kNaN);
  nanOrder.STOP = kNaN;
  nanOrder.LIMIT = kInf;
  QueryResponse::GTC hugeTrail = PendingOrder(12, 1e308);  // a trailing entry of 1e308 points
  hugeTrail.TRAIL = 3;
  hugeTrail.PEAK = kInf;
  hugeTrail.STOP = 1e308;
  CGTCOrdersView pending;
  Show(pending, view_msg::kPendingOrders, {nanOrder, hugeTrail});
  expectCells(pending, 3, {{1, 5, "nan "}, {1, 8, "nan"}, {1, 9, "inf "}, {2, 5, "Tinf"}, {2, 8, "T1e+308"}});
  OnDialog([](QDialog& d) { Press(&d, 2); });
  pending.ActAt(2, 1);
  EXPECT_EQ(FieldValue(1004), "2147483647");
  EXPECT_EQ(FieldValue(1024), "2147483647");

  std::vector<QueryResponse::TRADES> open(3);
  const double rates[3][4] = {{1.07, kNaN, kNaN, 1}, {1e308, -1e308, kInf, kInf}, {1.07, 1.0712, 12, 2}};
  for (int i = 0; i < 3; ++i) {
    QueryResponse::TRADES& t = open[i];
    t.ID = i + 1;
    t.INSTRUMENT = 1;
    t.SIDE = 1;
    t.LOTS = 1;
    t.OPENRATE = rates[i][0];
    t.CLOSERATE = rates[i][1];
    t.PL = rates[i][2];
    t.COMM = rates[i][3];
    t.STOP = 1.06;
    t.EXPIRE = trading::NoExpiryDate();
  }
  open[0].TRAIL = kNaN;
  CTradesView trades;
  Show(trades, view_msg::kTrades, {open[0], open[1], open[2]});
  // Three trades and TOTAL: no points where the move is no number.
  expectCells(trades, 5,
              {{1, 6, "nan "}, {1, 9, ""}, {1, 10, "nan"}, {1, 13, "1.06"}, {2, 5, "1e+308"}, {2, 9, ""},
               {2, 10, "inf"}, {3, 9, "12"}, {4, 0, "TOTAL"}, {4, 4, "300,000"}, {4, 7, "-3  "}, {4, 10, "12.00"}});

  QueryResponse::POSITION_REVIEW absurd, plain;
  absurd.INSTRUMENT = plain.INSTRUMENT = 1;
  absurd.BUYSELL = "BUY";
  plain.BUYSELL = "SELL";
  absurd.TOTALVOLUME = plain.TOTALVOLUME = 100000;
  absurd.TRAIL = 2;
  absurd.SLRATE = 1e308;
  absurd.PEAK = kNaN;
  absurd.UNREALIZEDPL = kNaN;
  absurd.REALIZEDPL = -kInf;
  plain.UNREALIZEDPL = 10;
  plain.REALIZEDPL = 2.5;
  CPositionView positions;
  Show(positions, view_msg::kTable, {absurd, plain});
  expectCells(positions, 4,
              {{1, 5, "nan"}, {1, 6, "-inf"}, {1, 7, "Tnan"}, {3, 5, "10.00"}, {3, 6, "2.50"}, {3, 11, "12.50"}});
  OnDialog([](QDialog& d) { Press(&d, 2); });
  positions.ActAt(1, 7);
  EXPECT_EQ(FieldValue(1024), "2147483647");

  QueryResponse::ACCOUNT_STATE account;
  account.PL = 5;
  account.BEGBALANCE = 1e-320;  // a share of it beyond every number
  account.EQUITY = kNaN;
  account.CURRBALANCE = 1e308;
  CAccountView accountView;
  Show(accountView, view_msg::kAccountState, {account});
  expectCells(accountView, 2, {{1, 8, ""}, {1, 9, "1e+308"}, {1, 11, "nan"}});
}

// The window that stays while a change waits: the seconds and the time-out,
// then where it looks once the answer may be lost; the table that shows the
// change settles the wait with its text, and the request's end takes the
// window away.
TEST(ViewRequestWaitWindow, SaysItWaitsThenWhereItLooksAndGoesWithTheRequest) {
  trading::PendingOrderForm form;
  form.ticket = "7001";
  form.price = "1.071";
  const auto row = [](double price) { return std::vector<trading::LookRow>{{7001, {price, 0, 0}}}; };
  QPointer<ViewRequestWait> wait =
      new ViewRequestWait(trading::PendingOrdersRows::ChangeLook(form), row(1.07), 30, nullptr);
  wait->show();
  EXPECT_EQ(wait->Line().toStdString(), "Ожидание ответа брокера: 0 сек. (не более 30 сек.)");
  ASSERT_TRUE(QTest::qWaitFor([&] { return wait->Line().startsWith(QString::fromUtf8("Ожидание ответа брокера: 1 ")); },
                              20000))
      << wait->Line().toStdString();
  wait->OnRows(row(1.071));
  EXPECT_FALSE(wait->State()->settled) << "before a loss the answer itself tells";
  wait->OnMaybeLost();
  EXPECT_EQ(wait->Line().toStdString(),
            "Ответ брокера мог быть потерян: проверяются ордера на открытие, еще до 29 сек.");
  EXPECT_TRUE(wait->State()->settled);
  EXPECT_EQ(wait->State()->Found(), "Ответ брокера не получен, но в ордерах на открытие ордер N7001 уже изменен.");
  // Closed by the trader, it stays until the request is over.
  wait->close();
  EXPECT_TRUE(wait);
  wait->End();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !wait; }, 5000));
}
