// The drawing objects' sheets and the chart's own pages, driven as a user
// would: what they show, what OK gives back (and what it leaves alone), the
// range checks that keep a sheet open, the levels page's in-place edit, the
// objects list, the chart type page and the colour scheme page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>

#include "chart/color_scheme_store.h"
#include "chart/fibo_objects.h"
#include "chart/price_chart.h"
#include "chart/price_graph.h"
#include "chart/price_ruler.h"
#include "chart/stand_in_chart_host.h"
#include "chart/straight_lines.h"
#include "chart/text_label.h"
#include "chart/ui/chart_pages.h"
#include "chart/ui/object_pages.h"
#include "chart/ui/object_sheets.h"
#include "platform/gdi/recording_dc.h"
#include "platform/ui/dialogs.h"
#include "tests/support/test_support.h"

namespace g = platform::gdi;

namespace {

// Builds n bars one hour apart, starting at 1230768000, which is 2009-01-01 00:00:00 UTC, so bar i
// opens at that time plus i * 3600. Each bar has the same prices, 0.999 to 1.001 around 1.0. n is
// cast to an unsigned size, so it must not be negative.
std::vector<Gpp_Bar> HourlyBars(int n) {
  std::vector<Gpp_Bar> bars(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    Gpp_Bar& b = bars[static_cast<std::size_t>(i)];
    b.time = 1230768000 + i * 3600;
    b.open = b.close = 1.0, b.high = 1.001, b.low = 0.999;
  }
  return bars;
}

// Lets a test act as the user of a modal sheet without showing one. The test sets user and calls
// editProperties; the installed runner passes the sheet to user, then closes it by OK or Cancel
// and hands back the result. Message boxes go to the scripted dialogs, where their texts can be
// read afterwards.
struct ObjectSheets : ::testing::Test {
  std::shared_ptr<platform::ui::ScriptedDialogs> dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  // The host takes a pointer to bars, and the graph takes pointers to the host. The members must
  // stay in this order so that each is built after, and destroyed before, what it points to.
  Gpp_VectorBarSeries bars{60, HourlyBars(100)};
  Gpp_StandInChartHost host{&bars};
  Gpp_PriceGraph graph{&host, &host, 0, 0, 8};
  // What the next sheet does before it is closed; true closes it with OK.
  std::function<bool(Gpp_ChartPropertiesSheet&)> user;
  int sheetsRun = 0;
  // Copied while the sheet is open, so a test can check the title after editProperties has
  // returned.
  QString lastCaption;

  void SetUp() override {
    platform::ui::SetDialogHandler(dialogs);
    graph.setSize(800, 500);
    g::RecordingDc window(800, 500);
    graph.paint(window);
    InstallChartObjectSheets();
    // The runner stands in for the modal loop, and the value it returns decides what
    // editProperties reports. It captures this, so it must not outlive the fixture.
    SetChartSheetRunner([this](Gpp_ChartPropertiesSheet& sheet) {
      ++sheetsRun;
      lastCaption = sheet.windowTitle();
      if (user && user(sheet)) sheet.accept();
      // accept() may be refused by a page's range check, which leaves the result short of
      // Accepted. Such a sheet is cancelled here, so none stays open. A callback that has already
      // called accept() itself can return false: if OK went through, the result is Accepted and
      // this reject is skipped.
      if (sheet.result() != QDialog::Accepted) sheet.reject();
      return sheet.result();
    });
  }
  void TearDown() override {
    // The runner, the dialog handler and the remembered text page are all global and outlive the
    // test. The page goes back to 0 because the text sheet test expects its first sheet to open
    // there.
    SetChartSheetRunner(nullptr);
    platform::ui::SetDialogHandler(nullptr);
    Gpp_SetTextSheetLastPage(0);
  }
  template <class W>
  static W* Find(QWidget& sheet, const char* id) {
    // Looks the widget up by object name and type together; W = QWidget accepts a widget of any
    // kind with that name. A missing one fails the test with its id but still returns null, so
    // callers that dereference the result depend on the id being right.
    W* w = sheet.findChild<W*>(id);
    EXPECT_TRUE(w) << id;
    return w;
  }
  static QLineEdit* Edit(QWidget& sheet, const char* id) { return Find<QLineEdit>(sheet, id); }
  // Types over a field as a user does.
  static void Type(QLineEdit* edit, const QString& text) {
    // The text goes in as key presses, so it passes through the field's validator and raises
    // textEdited as real typing does; setText would do neither. Empty text leaves the field
    // cleared.
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  std::string LastBox() const {
    // Returns an empty string when no box has been shown, so a comparison fails cleanly instead of
    // reading back() of an empty list.
    const auto records = dialogs->Records();
    return records.empty() ? std::string() : records.back().text;
  }
  template <class T>
  T* Attach(std::unique_ptr<T> object) {
    // Taken before the move, which empties object. The graph owns the object from then on, so the
    // returned pointer is good only while the object stays in the graph.
    T* raw = object.get();
    graph.attachObject(graph.panes()[0].get(), std::move(object));
    return raw;
  }
};

TEST_F(ObjectSheets, PositionPageShowsSixDecimalsButKeepsAnUntouchedPrice) {
  // The double nearest 1.00009 can fall just under it, so cutting to six decimals shows 1.000089.
  // Reading that text back on OK would shift the line, hence the check that an untouched field
  // leaves the stored value exactly equal.
  auto* line = Attach(std::make_unique<HorizontalLine>(&graph, Gpp_Pen(0, 1, 255), 1.00009));
  QString shown;
  user = [&](Gpp_ChartPropertiesSheet& sheet) {
    shown = Edit(sheet, "1167")->text();
    // A horizontal line has no time to edit. The sheet is never shown here, so isVisible() would
    // be false for every field; isVisibleTo() tells whether the field would appear if the sheet
    // did.
    EXPECT_TRUE(Find<QWidget>(sheet, "1136")->isHidden() || !Find<QWidget>(sheet, "1136")->isVisibleTo(&sheet));
    return true;
  };
  ASSERT_TRUE(line->editProperties(nullptr));
  EXPECT_EQ(lastCaption, "Свойства горизонтальной линии");
  EXPECT_EQ(shown, "1.000089");    // rounded down to six decimals, as shown
  EXPECT_EQ(line->value(), 1.00009);  // untouched: kept
  EXPECT_EQ(line->pen(), Gpp_Pen(0, 1, 255));

  // Rounding would give 1.234568, so the expected 1.234567 tells a cut from a rounding.
  line->setValue(1.23456789);
  user = [&](Gpp_ChartPropertiesSheet& sheet) {
    shown = Edit(sheet, "1167")->text();
    Type(Edit(sheet, "1167"), "1.5");
    return true;
  };
  ASSERT_TRUE(line->editProperties(nullptr));
  EXPECT_EQ(shown, "1.234567");
  EXPECT_EQ(line->value(), 1.5);
}

// A price typed with a comma or a point, in a locale whose chart shows
// either; what is no number, or none a double holds, gets the range box and
// keeps the sheet open on the field.
TEST_F(ObjectSheets, PriceFieldTakesACommaOrAPoint) {
  auto* line = Attach(std::make_unique<HorizontalLine>(&graph, Gpp_Pen(0, 1, 255), 1.0899));
  // 1e309 is well formed but beyond the largest double, about 1.8e308. " 1,09 " shows that outer
  // spaces are ignored, and "1,2,3" that a second separator is not. The value of a refused row is
  // not used: the line must then still be at 1.0899.
  const struct {
    const char* typed;
    bool accepted;
    double value;
  } cases[] = {
      {"1,0900", true, 1.09}, {"1.0900", true, 1.09}, {" 1,09 ", true, 1.09}, {"-0,5", true, -0.5},
      {"1e309", false, 0},    {"abc", false, 0},      {"", false, 0},         {"1,2,3", false, 0},
  };
  // The same table has to hold under both locales, so neither separator may depend on the current
  // one.
  for (const char* locale : {"C", "ru_RU.UTF-8"}) {
    testsupport::ScopedLocale scoped(locale);
    ASSERT_TRUE(scoped.ok()) << locale;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + " \"" + c.typed + '"');
      // One line serves all the cases, so it is put back first; otherwise a refused case would be
      // compared with the price left by the case before it.
      line->setValue(1.0899);
      const std::size_t boxes = dialogs->Records().size();
      bool stayed = false;
      user = [&](Gpp_ChartPropertiesSheet& sheet) {
        Type(Edit(sheet, "1167"), c.typed);
        // OK is pressed inside the callback so that the test can see whether the sheet stayed
        // open. Returning false then lets the runner cancel a refused sheet.
        sheet.accept();
        stayed = sheet.result() != QDialog::Accepted;
        return false;
      };
      EXPECT_EQ(line->editProperties(nullptr), c.accepted);
      EXPECT_EQ(stayed, !c.accepted);
      EXPECT_DOUBLE_EQ(line->value(), c.accepted ? c.value : 1.0899);
      // Records pile up over the whole test, so the count is compared with the one taken before:
      // one more box for a refusal, none for an accepted price.
      EXPECT_EQ(dialogs->Records().size(), boxes + (c.accepted ? 0 : 1));
      if (!c.accepted) {
        EXPECT_EQ(LastBox(), "Введите число от -1e+300 до 1e+300.");
      }
    }
  }
}

// Under a comma locale the sheets show their numbers as the chart shows its
// prices, take them back as they show them, and leave an untouched value
// as it was.
TEST_F(ObjectSheets, NumberFieldsShowWhatTheChartShows) {
  testsupport::ScopedLocale russian("ru_RU.UTF-8");
  ASSERT_TRUE(russian.ok()) << "the ru_RU.UTF-8 locale is missing (scripts/setup makes it)";
  auto* line = Attach(std::make_unique<HorizontalLine>(&graph, Gpp_Pen(0, 1, 255), 1.0899));
  const std::string label = line->tooltipText();
  // The price follows the line break in the tooltip. Without a break, find gives npos, npos + 1
  // wraps to 0 and the whole text is compared.
  ASSERT_EQ(label.substr(label.find('\n') + 1), "1,0899") << label;  // what the chart draws beside the line
  QString shown;
  user = [&](Gpp_ChartPropertiesSheet& sheet) {
    shown = Edit(sheet, "1167")->text();
    return true;
  };
  ASSERT_TRUE(line->editProperties(nullptr));
  EXPECT_EQ(shown, "1,0899");
  EXPECT_EQ(line->value(), 1.0899);

  auto* label2 = Attach(std::make_unique<TextLabel>(&graph, 20, 1.0, &host, 1, 12.7, "Текст"));
  label2->endDrag(label2, {});
  // The font holds radians and the sheet shows degrees: 0.5 * 360 / (2 * pi) is 28.6479, cut to
  // two decimals as 28,64. The -45,5 typed below goes the other way, to about -0.794.
  label2->font().angle = 0.5;
  user = [&](Gpp_ChartPropertiesSheet& sheet) {
    shown = Edit(sheet, "1171")->text();
    Type(Edit(sheet, "1171"), "-45,5");
    return true;
  };
  ASSERT_TRUE(label2->editProperties(nullptr));
  EXPECT_EQ(shown, "28,64");
  EXPECT_DOUBLE_EQ(label2->font().angle, -45.5 * 2 * std::numbers::pi / 360);

  auto* fibo = Attach(std::make_unique<FibonacciRetracement>(&graph, 20, 1.0, &host, 1));
  fibo->endDrag(fibo, {});
  user = [&](Gpp_ChartPropertiesSheet& sheet) {
    auto* page = static_cast<Gpp_FiboLevelsPg*>(sheet.page(0));
    EXPECT_EQ(page->table()->item(2, 0)->text(), "38,20");
    page->editCell(1, 0);  // 23.6 becomes 61.75
    Type(page->cellEdit(), "61,75");
    page->commitEdit();
    EXPECT_EQ(page->table()->item(1, 0)->text(), "61,75");
    return true;
  };
  ASSERT_TRUE(fibo->editProperties(nullptr));
  // The lookup needs the exact double 38.2. It would miss if the comma ended the number at 38, or
  // if the row came back only approximately.
  EXPECT_EQ(fibo->levels().entries().count(38.2), 1u);  // shown as 38,20, read back as 38.2
  EXPECT_EQ(fibo->levels().entries().count(61.75), 1u);
  EXPECT_EQ(fibo->levels().entries().count(23.6), 0u);

  // The arcs are never attached to the graph; their sheet needs only the object itself.
  FibonacciArcs arcs(&graph, 20, 1.0, &host, 1);
  user = [&](Gpp_ChartPropertiesSheet& sheet) {
    Type(Edit(sheet, "1191"), "2,5");
    return true;
  };
  ASSERT_TRUE(arcs.editProperties(nullptr));
  EXPECT_EQ(arcs.scale(), 2.5);

  PriceRuler& pane = *graph.panes()[0];
  user = [&](Gpp_ChartPropertiesSheet& sheet) {
    Find<QCheckBox>(sheet, "1188")->setChecked(true);
    // One bound is typed with a comma and the other with a point, so both forms have to work side
    // by side in one sheet.
    Type(Edit(sheet, "1189"), "0,5");
    Type(Edit(sheet, "1190"), "1.5");
    return true;
  };
  ASSERT_TRUE(pane.editProperties(nullptr));
  EXPECT_DOUBLE_EQ(pane.scope().lower(), 0.5);
  EXPECT_DOUBLE_EQ(pane.scope().upper(), 1.5);
  // The pane is opened again only to read how its stored 0.5 is shown; returning false cancels, so
  // nothing is written.
  user = [&](Gpp_ChartPropertiesSheet& sheet) {
    shown = Edit(sheet, "1189")->text();
    return false;
  };
  pane.editProperties(nullptr);
  EXPECT_EQ(shown, "0,5");
}

TEST_F(ObjectSheets, PositionPageRollsSecondSixtyOverAndRefusesYearsOutOfRange) {
  auto* line = Attach(std::make_unique<VerticalLine>(&graph, Gpp_Pen(), 1230768000 + 7200, &host));
  // 1969 and 3001 lie just outside the accepted years. The line is not reset between cases, so the
  // refused years come first, while it still has its starting time of 02:00 on 1 January 2009, and
  // the accepted one comes last.
  const struct {
    const char* year;
    bool accepted;
    std::int32_t time;
  } cases[] = {{"1969", false, 1230768000 + 7200}, {"3001", false, 1230768000 + 7200}, {"2008", true, 1230768000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    bool stayed = false;
    user = [&](Gpp_ChartPropertiesSheet& sheet) {
      EXPECT_EQ(Edit(sheet, "1167")->isVisibleTo(&sheet), false);  // the time alone
      const char* ids[] = {"1136", "1164", "1165", "1166", "1070", "1061"};
      const char* texts[] = {"23", "59", "60", "31", "12", c.year};
      // The fields are filled in the order hour, minute, second, day, month, year. Second 60 must
      // be accepted by its field and carried on: it rolls over minute, hour, day, month and year
      // at once.
      for (int i = 0; i < 6; ++i) Type(Edit(sheet, ids[i]), texts[i]);
      sheet.accept();
      stayed = sheet.result() != QDialog::Accepted;
      return false;
    };
    EXPECT_EQ(line->editProperties(nullptr), c.accepted);
    EXPECT_EQ(stayed, !c.accepted);
    EXPECT_EQ(line->time(), c.time);  // 23:59:60 on 31.12.2008 is 2009-01-01 00:00:00
    if (!c.accepted) {
      EXPECT_EQ(LastBox(), "Введите целое число от 1970 до 3000.");
    }
  }
}

TEST_F(ObjectSheets, PenPageKeepsWhatNoComboShowsAndTakesAChosenOne) {
  // Neither combo has an entry for style 5 or width 7, so both open with no selection. Index -1
  // must then mean "keep the old value" on OK, or opening and closing the sheet would change the
  // pen.
  auto* line = Attach(std::make_unique<HorizontalLine>(&graph, Gpp_Pen(5, 7, 255), 1.0));
  user = [&](Gpp_ChartPropertiesSheet& sheet) {
    EXPECT_EQ(Find<QComboBox>(sheet, "1002")->count(), 6);
    EXPECT_EQ(Find<QComboBox>(sheet, "1002")->currentIndex(), -1);  // width 7: none
    EXPECT_EQ(Find<QComboBox>(sheet, "1043")->currentIndex(), -1);  // style 5: none
    return true;
  };
  ASSERT_TRUE(line->editProperties(nullptr));
  EXPECT_EQ(line->pen(), Gpp_Pen(5, 7, 255));
  user = [&](Gpp_ChartPropertiesSheet& sheet) {
    // The width is the index plus one, so 5 gives 6, while the style is the index itself, so 2
    // gives 2. The colour, 255, is not touched and must survive.
    Find<QComboBox>(sheet, "1002")->setCurrentIndex(5);
    Find<QComboBox>(sheet, "1043")->setCurrentIndex(2);
    return true;
  };
  ASSERT_TRUE(line->editProperties(nullptr));
  EXPECT_EQ(line->pen(), Gpp_Pen(2, 6, 255));
}

TEST_F(ObjectSheets, TextSheetShowsCutValuesKeepsUntouchedOnesAndRemembersItsPage) {
  auto* label = Attach(std::make_unique<TextLabel>(&graph, 20, 1.0, &host, 1, 12.7, "Текст"));
  label->endDrag(label, {});
  label->font().angle = 0.5;
  label->font().face = "Times New Roman";
  QString angle, size;
  // The size 12.7 is shown as 12 and the angle 0.5 as 28.64, so reading either back would alter
  // the font. The sheet is closed on page 2, which the next one has to open on.
  user = [&](Gpp_ChartPropertiesSheet& sheet) {
    EXPECT_EQ(sheet.activePage(), 0);
    angle = Edit(sheet, "1171")->text();
    size = Edit(sheet, "1176")->text();
    sheet.setActivePage(2);
    return true;
  };
  ASSERT_TRUE(label->editProperties(nullptr));
  EXPECT_EQ(lastCaption, "Свойства надписи");
  EXPECT_EQ(angle, "28.64");
  EXPECT_EQ(size, "12");
  EXPECT_EQ(label->font().angle, 0.5);
  EXPECT_EQ(label->font().size, 12.7);
  EXPECT_EQ(label->font().face, "Times New Roman");
  EXPECT_EQ(Gpp_TextSheetLastPage(), 2);

  // The next sheet opens on the look page; a size out of range keeps it
  // open; Cancel leaves the remembered page alone.
  label->font().angle = -0.5;
  user = [&](Gpp_ChartPropertiesSheet& sheet) {
    EXPECT_EQ(sheet.activePage(), 2);
    // -0.5 radians is -28.6479 degrees and shows as -28.65, where +0.5 showed 28.64: the cut goes
    // down, not towards zero.
    angle = Edit(sheet, "1171")->text();
    Type(Edit(sheet, "1176"), "4");
    sheet.accept();
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    // The sheet is on page 1 when it is cancelled, so a remembered page of 2 afterwards proves
    // that only OK stores it.
    sheet.setActivePage(1);
    return false;
  };
  EXPECT_FALSE(label->editProperties(nullptr));
  EXPECT_EQ(angle, "-28.65");
  EXPECT_EQ(LastBox(), "Введите целое число от 5 до 1000.");
  EXPECT_EQ(Gpp_TextSheetLastPage(), 2);

  user = [&](Gpp_ChartPropertiesSheet& sheet) {
    Type(Edit(sheet, "1176"), "30");
    // The edit box separates lines with a bare \n, while the label stores \r\n, as the check below
    // expects.
    Find<QPlainTextEdit>(sheet, "1021")->setPlainText("one\ntwo");
    Find<QRadioButton>(sheet, "1131")->click();
    return true;
  };
  ASSERT_TRUE(label->editProperties(nullptr));
  EXPECT_EQ(label->font().size, 30);
  EXPECT_EQ(label->font().alignment, Gpp_Font::kCentre);
  EXPECT_EQ(label->text(), "one\r\ntwo");
}

TEST_F(ObjectSheets, LevelsPageEditsInPlace) {
  // The ten rows start 0, 23.6, 38.2, 50. Row 1 becomes a second 50, and emptying row 0 removes
  // it, leaving nine rows. The two rows of 50 share one key when the levels are stored, so eight
  // entries remain.
  auto* fibo = Attach(std::make_unique<FibonacciRetracement>(&graph, 20, 1.0, &host, 1));
  fibo->endDrag(fibo, {});
  // 38.2 shows 38.20; two rows of 50: the lower row's label; an emptied
  // value drops its row; Enter in an open cell keeps the sheet.
  user = [&](Gpp_ChartPropertiesSheet& sheet) {
    auto* page = static_cast<Gpp_FiboLevelsPg*>(sheet.page(0));
    QTableWidget* table = page->table();
    EXPECT_EQ(table->rowCount(), 10);
    EXPECT_EQ(table->item(2, 0)->text(), "38.20");
    page->editCell(1, 0);  // 23.6 becomes 50
    Type(page->cellEdit(), "50");
    page->commitEdit();
    EXPECT_EQ(table->item(1, 0)->text(), "50.00");
    page->editCell(1, 1);
    Type(page->cellEdit(), "upper");
    page->commitEdit();
    page->editCell(3, 1);
    Type(page->cellEdit(), "lower");
    page->commitEdit();
    // Dropping this row moves the others up by one: the row labelled "upper" is now row 0, so
    // "first" below replaces that label.
    page->editCell(0, 0);
    page->cellEdit()->clear();
    page->commitEdit();
    EXPECT_EQ(table->rowCount(), 9);
    page->editCell(0, 1);
    Type(page->cellEdit(), "first");
    QTest::keyClick(page->cellEdit(), Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible() || sheet.result() != QDialog::Accepted);
    // This OK has to end the cell edit and keep its text without closing the sheet. The callback
    // then returns true, so the runner's own accept() is the second one, and that one closes it.
    sheet.accept();  // what Enter does: the default button
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(page->editing());
    EXPECT_EQ(table->item(0, 1)->text(), "first");
    return true;
  };
  ASSERT_TRUE(fibo->editProperties(nullptr));
  EXPECT_EQ(lastCaption, " Свойства Уровней Фибоначчи");
  const auto& levels = fibo->levels().entries();
  EXPECT_EQ(levels.size(), 8u);
  EXPECT_EQ(levels.count(0), 0u);
  EXPECT_EQ(levels.at(38.2), "38.2");
  EXPECT_EQ(levels.at(50), "lower");  // rows "first" (50, above) and "lower" (50): the lower row's label

  // "Стандартные" then Cancel changes nothing.
  user = [&](Gpp_ChartPropertiesSheet& sheet) {
    // The button refills the table to ten rows, but only on the page. The object gets them on OK,
    // so after Cancel it still has its eight levels.
    Find<QPushButton>(sheet, "1180")->click();
    EXPECT_EQ(static_cast<Gpp_FiboLevelsPg*>(sheet.page(0))->table()->rowCount(), 10);
    return false;
  };
  EXPECT_FALSE(fibo->editProperties(nullptr));
  EXPECT_EQ(fibo->levels().entries().size(), 8u);
}

TEST_F(ObjectSheets, FibonacciSheetsHaveTheirPagesInOrder) {
  // The tab order matters beyond looks: the levels tests cast page(0) to the levels page without
  // checking. The objects are used without being attached to the graph.
  const struct {
    std::unique_ptr<Gpp_FiboObject> object;
    const char* caption;
    std::vector<QString> tabs;
  } cases[] = {
      {std::make_unique<FibonacciArcs>(&graph, 20, 1.0, &host, 1), "Свойства дуг Фибоначчи",
       {"Уровни", "Основная линия", "Точка 1", "Общие", "Линии фибо", "Точка 2"}},
      {std::make_unique<FibonacciFan>(&graph, 20, 1.0, &host, 1), "Свойства веера Фибоначчи",
       {"Уровни", "Основная линия", "Линии фибо", "Точка 1", "Точка 2"}},
  };
  for (const auto& c : cases) {
    std::vector<QString> tabs;
    user = [&](Gpp_ChartPropertiesSheet& sheet) {
      for (int i = 0; i < sheet.pageCount(); ++i) tabs.push_back(sheet.tabs()->tabText(i));
      // Only the arcs have this scale field. It is looked up directly because Edit would fail the
      // test for the fan, which has none.
      if (auto* scale = sheet.findChild<QLineEdit*>("1191")) Type(scale, "2.5");
      return true;
    };
    ASSERT_TRUE(c.object->editProperties(nullptr));
    EXPECT_EQ(lastCaption, c.caption);
    EXPECT_EQ(tabs, c.tabs);
  }
  // Casting is sound because the arcs are the first row of the table; reordering the cases would
  // break it.
  EXPECT_EQ(static_cast<FibonacciArcs&>(*cases[0].object).scale(), 2.5);
}

TEST_F(ObjectSheets, PriceRulerDialogFixesTheScope) {
  // Checking 1188 is what makes the scope fixed; 1189 and 1190 then give its lower and upper
  // bounds.
  PriceRuler& pane = *graph.panes()[0];
  user = [&](Gpp_ChartPropertiesSheet& sheet) {
    Find<QCheckBox>(sheet, "1188")->setChecked(true);
    Type(Edit(sheet, "1189"), "0.5");
    Type(Edit(sheet, "1190"), "1.5");
    return true;
  };
  ASSERT_TRUE(pane.editProperties(nullptr));
  EXPECT_TRUE(pane.isFixed());
  EXPECT_DOUBLE_EQ(pane.scope().lower(), 0.5);
  EXPECT_DOUBLE_EQ(pane.scope().upper(), 1.5);
}

// Tests the chart's own pages on a sheet built here and closed by direct calls to accept() or
// reject(), so the runner and user take no part. Each test adds one page and passes redraw, which
// merely counts the requests.
struct ChartPages : ObjectSheets {
  // The process id in the name keeps test processes running at the same time from sharing one
  // scheme file.
  std::filesystem::path file = std::filesystem::temp_directory_path() /
                               ("chart_pages_" + std::to_string(::getpid()) + "_UserColorSchemes.xml");
  void TearDown() override {
    // Removing a file that was never written is not an error, so tests that store no scheme need
    // no special case. The name asker is static and must be cleared, and the base TearDown has to
    // be called by hand since this one overrides it.
    std::filesystem::remove(file);
    Gpp_ColorSchemeDlg::setNameAsker(nullptr);
    ObjectSheets::TearDown();
  }
  std::unique_ptr<Gpp_ChartPropertiesSheet> sheet = std::make_unique<Gpp_ChartPropertiesSheet>("Свойства графика", nullptr);
  int redraws = 0;
  std::function<void()> redraw = [this] { ++redraws; };
};

TEST_F(ChartPages, ObjectsListShowsTheLastObjectFirstAndDeletesTheChosenRows) {
  std::vector<HorizontalLine*> lines;
  for (int i = 0; i < 5; ++i) lines.push_back(Attach(std::make_unique<HorizontalLine>(&graph, Gpp_Pen(), 1.0 + i / 100.0)));
  auto* page = new Gpp_ObjectsListDlg(graph, nullptr, redraw, sheet.get());
  sheet->addPage(page, "Объекты");
  QTableWidget* table = page->table();
  ASSERT_EQ(table->rowCount(), 6);  // the price chart too
  // Rows run against the graph's order: with six objects, row r shows object 5 - r, which puts the
  // price chart, object 0, at the bottom.
  EXPECT_EQ(page->objectAt(0), lines[4]);
  EXPECT_EQ(page->objectAt(5), &graph.priceChart());

  page->deleteSelected();  // nothing selected: nothing asked
  EXPECT_TRUE(dialogs->Records().empty());

  for (int row : {0, 2, 4}) table->selectionModel()->select(table->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // The answer has to be queued before deleteSelected asks its question.
  dialogs->QueueQuestionAnswers({platform::ui::BoxAnswer::Yes});
  page->deleteSelected();
  EXPECT_EQ(dialogs->Records().back().text, "Удалить 3 объект(ов)?");
  ASSERT_EQ(graph.objects().size(), 3u);
  EXPECT_EQ(graph.objects()[1].get(), lines[1]);
  EXPECT_EQ(graph.objects()[2].get(), lines[3]);
  EXPECT_EQ(table->rowCount(), 3);

  // The price chart cannot go: the deletion stops there and the list is
  // rebuilt from the graph.
  table->clearSelection();
  for (int row : {0, 2}) table->selectionModel()->select(table->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  dialogs->QueueQuestionAnswers({platform::ui::BoxAnswer::Yes});
  page->deleteSelected();
  EXPECT_EQ(LastBox(), "Нельзя удалить объект");
  EXPECT_EQ(graph.objects().size(), 3u);  // the row below it was the first tried
  EXPECT_EQ(table->rowCount(), 3);
  EXPECT_GT(redraws, 0);

  // Sorting by type, byte by byte: "----- ГРАФИК -----" before the lines.
  page->sortByColumn(0);
  EXPECT_EQ(table->item(0, 0)->text(), QString::fromStdString(graph.priceChart().displayName()));
}

TEST_F(ChartPages, ChartTypePageKeepsValuesPerTypeChecksRangesAndHoldsTheWidth) {
  auto* page = new Gpp_PriceChartPropsDlg(graph.priceChart(), redraw, sheet.get());
  sheet->addPage(page, "Вид");
  // Types 3 and 4 share field 1243, but each keeps its own value for it. Field 1247 is hidden for
  // type 4 and must have its 3 again when type 3 returns.
  page->chooseType(3);
  Type(Edit(*sheet, "1243"), "6");
  Type(Edit(*sheet, "1247"), "3");
  page->chooseType(4);
  EXPECT_FALSE(Edit(*sheet, "1247")->isVisibleTo(sheet.get()));
  page->chooseType(3);
  EXPECT_EQ(Edit(*sheet, "1243")->text(), "6");
  EXPECT_EQ(Edit(*sheet, "1247")->text(), "3");
  Type(Edit(*sheet, "1243"), "0");
  sheet->accept();
  EXPECT_NE(sheet->result(), QDialog::Accepted);
  EXPECT_EQ(LastBox(), "Введите целое число от 1 до 100000.");
  // The bad 0 stays behind with type 3. OK succeeds below, so only the values of the chosen type
  // are checked.
  page->chooseType(4);
  Type(Edit(*sheet, "1243"), "25");
  // Unlike 1243, an excessive width raises no box: 15 is accepted and held to 10.
  Type(Edit(*sheet, "1241"), "15");
  sheet->accept();
  ASSERT_EQ(sheet->result(), QDialog::Accepted);
  EXPECT_EQ(graph.priceChart().type(), 4);
  EXPECT_EQ(graph.priceChart().width(), 10);
  Gpp_ChartTypeSettings settings;
  graph.priceChart().drawer().getSettings(settings);
  EXPECT_EQ(settings.brickSize, 25);
}

TEST_F(ChartPages, ColourPageIsLiveCancelRestoresAndPresetsStay) {
  Gpp_ColorSchemeStore store(file);
  // A copy, not a reference: the page changes the graph's scheme while it is open, and a reference
  // would change along with it.
  const Gpp_ColorScheme before = graph.colorScheme();
  auto* page = new Gpp_ColorSchemeDlg(graph, store, redraw, sheet.get());
  // Closing the sheet with Cancel does not undo live changes by itself; this connection makes the
  // page put the old scheme back.
  QObject::connect(sheet.get(), &QDialog::rejected, page, &Gpp_ColorSchemeDlg::cancel);
  sheet->addPage(page, "Цветовая схема");
  EXPECT_EQ(page->list()->count(), 10);
  // The list signals only a change of current row. Going through Vintage first makes the choice of
  // Modern a real change even if Modern was current at the start.
  page->list()->setCurrentRow(page->list()->row(page->list()->findItems("Vintage", Qt::MatchExactly).front()));
  page->list()->setCurrentRow(page->list()->row(page->list()->findItems("Modern", Qt::MatchExactly).front()));
  EXPECT_EQ(graph.colorScheme(), store.lookup("Modern"));
  // The graph shows the new colour at once, with no OK in between.
  page->setColor(Gpp_ColorScheme::Chart, g::RGB(1, 2, 3));
  EXPECT_EQ(graph.colorScheme()[Gpp_ColorScheme::Chart], g::RGB(1, 2, 3));

  // Presets cannot be deleted; a user "Standard" is kept but the preset wins.
  Find<QPushButton>(*sheet, "1143")->click();
  EXPECT_EQ(LastBox(), "Нельзя удалить встроенную схему!");
  Gpp_ColorSchemeDlg::setNameAsker([](const std::string&, const std::string&, const std::string&) {
    return std::optional<std::string>("Standard");
  });
  page->saveScheme();
  EXPECT_TRUE(store.isUserScheme("Standard"));
  // The name now exists twice, once as a preset and once as a user scheme, and lookup returns the
  // preset. Both have a row, so the list grows from 10 to 11.
  EXPECT_EQ(store.lookup("Standard"), Gpp_ColorScheme::standard());
  EXPECT_EQ(page->list()->count(), 11);
  // A name the file cannot hold: a box, nothing stored.
  Gpp_ColorSchemeDlg::setNameAsker([](const std::string&, const std::string&, const std::string&) {
    return std::optional<std::string>("Схема \xE4\xB8\xAD");
  });
  page->saveScheme();
  EXPECT_EQ(dialogs->Records().back().caption, "Цветовые схемы");
  // The one scheme left is the "Standard" saved before, so the refused name added nothing.
  EXPECT_EQ(store.userSchemes().size(), 1u);

  // Rejecting the sheet runs the page's cancel, which has to undo both scheme choices and the
  // single colour together.
  sheet->reject();
  EXPECT_EQ(graph.colorScheme(), before);
  EXPECT_GT(redraws, 0);
}

}  // namespace
