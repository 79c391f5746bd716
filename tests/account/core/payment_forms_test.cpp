/*
 * Checks the three payment forms: that each template holds exactly its expected edit fields, that
 * values keep clear of the lines of their boxes, and that a job fills its fields from the payment
 * data, the loaded payee details and fixed texts. FormTemplate maps a form number to a file and
 * section, which PrintFormLayout loads and steps through item by item. The last test runs a job
 * against a recording device and reads back the calls.
 */
#include "account/core/payment_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "platform/print/recording_print_device.h"
#include "tests/support/test_support.h"

namespace {

const std::string kForms = std::string(CORVANT_TEST_DATA_DIR) + "/../../resources/forms/";

// Collects the names that the template's edit items carry as their text. Being a set, it hides a
// field that appears twice. The load is checked with EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::set<std::string> EditFields(int form) {
  account::PrintFormLayout layout;
  const auto t = account::FormTemplate(form);
  EXPECT_TRUE(layout.Load(kForms + t.file, t.section)) << t.file;
  std::set<std::string> names;
  for (int i = 0; i < layout.GetItemCount(); ++i)
    if (layout.ParseItem(i) && layout.Item().kind == account::kItemEdit) names.insert(layout.Item().text);
  return names;
}

TEST(PaymentForms, EveryFieldOfEachFormIsInItsTemplate) {
  const std::set<std::string> form1 = {"m_id", "m_day", "m_payment", "m_sendername1", "m_sendername2", "m_senderacc",
                                       "m_senderbankcode", "m_senderbankacc", "m_senderbankname1", "m_payeebankname1",
                                       "m_payeebankcode", "m_payeebankacc", "m_payeeacc", "m_payeename1",
                                       "m_payeename2", "m_reasontitle", "m_sumfull", "m_sum", "m_reason", "m_ocherpl"};
  const std::set<std::string> form2 = {"m_inn", "m_bankname", "m_bik", "m_corracc", "m_bankaccount",
                                       "m_orgname", "m_vidpl", "m_clientname", "m_summa"};
  const std::set<std::string> form3 = {"m_bankcode", "m_fio", "m_vklaccount", "m_vidpl", "m_rub",
                                       "m_cop", "m_account", "m_account1", "m_account2", "m_orgname"};
  // The sets are compared whole, so a field added to a template without being listed here fails
  // just as a missing one does.
  EXPECT_EQ(EditFields(1), form1);
  EXPECT_EQ(EditFields(2), form2);
  EXPECT_EQ(EditFields(3), form3);
}

// Builds payee details by way of a real file, since load takes a path. An empty bik leaves the BIK
// element present but without text, which is how the fallback to the job's own bank code is
// reached.
PayDetails Details(const std::string& bik) {
  testsupport::TempDir dir;
  const auto file = dir.path() / "p.xml";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before load reads it.
  std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"windows-1251\"?><P ver=\"1\"><PAYDETAILS><BANK>"
                         "<BANKNAME>Bank</BANKNAME><BIK>" + bik + "</BIK><CORRSCHET>301</CORRSCHET>"
                         "<RASCHSCHET>407</RASCHSCHET><POLUCHATEL><INN>77</INN><NAME>Payee</NAME></POLUCHATEL>"
                         "<NAZNACHENIE><NACHALO>NACHALO</NACHALO><KONETS>KONETS</KONETS></NAZNACHENIE>"
                         "</BANK></PAYDETAILS></P>";
  PayDetails details;
  EXPECT_TRUE(details.load(file));
  return details;
}

// Every value of the three forms sits inside a drawn box with room on its
// sides, never on the box's border.
TEST(PaymentForms, ValuesSitInsideTheirBoxesWithAMargin) {
  for (int form = 1; form <= 3; ++form) {
    account::PrintFormLayout layout;
    const auto t = account::FormTemplate(form);
    ASSERT_TRUE(layout.Load(kForms + t.file, t.section)) << t.file;
    // Boxes and values are gathered first and compared afterwards, because a box may come later in
    // the template than the value it surrounds.
    std::vector<account::FormRect> boxes, values;
    for (int i = 0; i < layout.GetItemCount(); ++i) {
      if (!layout.ParseItem(i)) continue;
      const account::FormItem& item = layout.Item();
      if (item.kind == account::kItemRect) boxes.push_back(item.rect);
      // The title row of form 1 and its purpose heading are unboxed texts.
      if (item.kind == account::kItemEdit && item.text != "m_id" && item.text != "m_reasontitle") {
        EXPECT_EQ(item.border, 0) << t.file << " " << item.text << ": a border on the value's own edge";
        values.push_back(item.rect);
      }
    }
    for (const account::FormRect& v : values) {
      const bool boxed = std::any_of(boxes.begin(), boxes.end(), [&](const account::FormRect& b) {
        // A value at left 110 in a box at left 100 just passes; at 109 it fails. The top needs 5
        // units, while the bottom may touch the box's edge. Boxes 1900 wide or more do not count,
        // so a frame that wide cannot stand in for a value's own box.
        return v.left - b.left >= 10 && b.right - v.right >= 10 && v.top - b.top >= 5 && b.bottom >= v.bottom &&
               b.right - b.left < 1900;
      });
      EXPECT_TRUE(boxed) << t.file << ": a value at " << v.left << "," << v.top << " without a margin in a box";
    }
  }
}

TEST(PaymentForms, FieldsComeFromTheFormTheDetailsAndFixedTexts) {
  account::PaymentFormData data;
  data.account = "100001";
  data.amount = 2001.5;
  data.orderDate = OleDateTime(2026, 12, 14, 0, 0, 0);
  const account::PaymentFormJob form1(1, data, Details("044"), "999999999");
  // Printed texts are joined with single blanks: the purpose's beginning
  // is read trimmed, the words of an amount are built with blanks around
  // their parts.
  EXPECT_EQ(form1.FieldValue("m_reason"), "NACHALO 100001 KONETS");
  // Field names match whatever their case: the template's m_sum is asked for in capitals here.
  EXPECT_EQ(form1.FieldValue("M_SUM"), "2001-50");
  EXPECT_EQ(form1.FieldValue("m_sumfull"), "Две тысячи один рубль 50 копеек");
  EXPECT_EQ(form1.FieldValue("m_day"), "14/12/2026");
  EXPECT_EQ(form1.FieldValue("m_payeebankcode"), "044") << "the downloaded bank's own code";
  EXPECT_EQ(form1.FieldValue("m_unknown"), "");
  const account::PaymentFormJob noBik(1, data, Details(""), "999999999");
  EXPECT_EQ(noBik.FieldValue("m_payeebankcode"), "999999999");
  const account::PaymentFormJob form3(3, data, Details("044"), "");
  // The account line is put together from the payee's RASCHSCHET and BIK, not from data.account,
  // which is 100001.
  EXPECT_EQ(form3.FieldValue("m_account"), "л/с 407 БИК 044");
  EXPECT_EQ(form3.FieldValue("m_vidpl"), "NACHALO 100001 KONETS");
  // An account without a purpose around it: nothing but the account.
  data.account = "";
  EXPECT_EQ(account::PaymentFormJob(2, data, PayDetails(), "").FieldValue("m_vidpl"), "");
  EXPECT_EQ(form3.FieldValue("m_cop"), "50");
}

TEST(PaymentForms, TheDepositAccountIsTheSecondLineElseTheFirstNumber) {
  EXPECT_EQ(account::DepositAccountOf("Иванов\n\r42307\n\rОтделение 7"), "42307");
  // With the second line empty, the digits are taken from further on, here 1234 out of the third
  // line.
  EXPECT_EQ(account::DepositAccountOf("Иванов\n\r\n\rОтделение 1234 Москва"), "1234");
  EXPECT_EQ(account::DepositAccountOf("Иванов"), "");
  EXPECT_EQ(account::DepositAccountOf("12 rest"), " rest");
}

TEST(PaymentForms, AnUnknownFieldPrintsNothingAndAnHLineIsOnePenLine) {
  testsupport::TempDir dir;
  const auto file = (dir.path() / "t.prx").string();
  // Form 0 of the real templates is not needed: this one has a single line item and an edit item
  // whose name no form knows.
  std::ofstream(file, std::ios::binary)
      << "[s]\r\nO=0,0,0,0\r\nHLine=0,100,1800,100,,,,,,,Arial,8,-1,FFFFFF,000000,000000,0,0,3,16\r\n"
         "Edit=0,0,500,50,m_nothing\r\n";
  account::PaymentFormJob job(1, {}, PayDetails(), "");
  ASSERT_TRUE(job.AddPage(file, "s", 1, 0));
  platform::print::RecordingPrintDevice device(2100, 2970);
  ASSERT_TRUE(job.Run(device));
  int lines = 0;
  for (const auto& c : device.Calls()) {
    // The unknown field must not reach the device even as an empty text.
    EXPECT_NE(c.kind, platform::print::PrintCall::Kind::TextRect) << c.text;
    if (c.kind != platform::print::PrintCall::Kind::Polyline) continue;
    ++lines;
    // Template positions grow downwards and device ones upwards, so a y of 100 arrives as -100.
    EXPECT_EQ(c.points, (std::vector<platform::print::PrintPoint>{{0, -100}, {1800, -100}}));
    // The pen width is the 19th value of the HLine line, the 3 before the closing 16.
    EXPECT_EQ(c.width, 3);
    EXPECT_EQ(c.colour, 0u);
  }
  EXPECT_EQ(lines, 1);
}

}  // namespace
