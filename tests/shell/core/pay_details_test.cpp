/*
 * Loads PayDetails from small XML files that each test writes into its own temporary folder, and
 * checks what the object holds afterwards. Within a test one object is loaded several times, so
 * the steps depend on their order: a later file that is broken or lacks a part is judged by what
 * the earlier load left behind.
 */
#include "shell/core/pay_details.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

void Write(const std::filesystem::path& file, const std::string& body) {
  testsupport::WriteFile(file, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n" + body);
}

}  // namespace

TEST(PayDetails, LoadsRulesAndDetailsAndKeepsWhatAFileLacks) {
  testsupport::TempDir dir;
  const auto file = dir.path() / "qvparameters.xml";
  PayDetails details;
  EXPECT_EQ(details.Version(), -1);
  EXPECT_FALSE(details.load(dir.path() / "missing.xml"));
  EXPECT_EQ(details.Version(), -1);

  // The count asks for 3 rules but only Rule1 is there, so the list still has three entries, the
  // last two empty. Text loses its outer spaces: "  Bank  " becomes "Bank".
  Write(file,
        "<p ver=\"4\"><Rulez count=\"3\"><Rule1> first </Rule1></Rulez>"
        "<PAYDETAILS><BANK><BANKNAME>  Bank  </BANKNAME><BIK>04</BIK>"
        "<POLUCHATEL><NAME>Payee</NAME></POLUCHATEL></BANK>"
        "<WM><WMID>7</WMID></WM></PAYDETAILS></p>");
  ASSERT_TRUE(details.load(file));
  EXPECT_EQ(details.Version(), 4);
  EXPECT_EQ(details.Rules(), (std::vector<std::string>{"first", "", ""}));
  EXPECT_EQ(details.BankText(PayDetails::kBankName), "Bank");
  EXPECT_EQ(details.BankText(PayDetails::kBik), "04");
  EXPECT_EQ(details.BankText(PayDetails::kPayeeName), "Payee");
  EXPECT_EQ(details.BankText(PayDetails::kPayeeInn), "");
  // This field gets one space put before its text: with no KONETS the result is a lone space, and
  // the last file's "end" comes back as " end".
  EXPECT_EQ(details.BankText(PayDetails::kPurposeEnd), " ");
  EXPECT_EQ(details.WmDetails()[0], "7");

  // Not well-formed: nothing changes.
  testsupport::WriteFile(file, "<p ver=\"9\"><Rulez");
  EXPECT_FALSE(details.load(file));
  EXPECT_EQ(details.Version(), 4);

  // No PAYDETAILS: the bank details stay, the rules and version change.
  Write(file, "<p ver=\"5\"><Rulez count=\"0\"/></p>");
  ASSERT_TRUE(details.load(file));
  EXPECT_EQ(details.Version(), 5);
  EXPECT_TRUE(details.Rules().empty());
  EXPECT_EQ(details.BankText(PayDetails::kBankName), "Bank");

  // Without a ver attribute the version is 0, not the -1 of an object never loaded. PAYDETAILS is
  // present, so the bank details are replaced as a whole and the old "Bank" is gone.
  Write(file, "<p><PAYDETAILS><BANK><NAZNACHENIE><KONETS>end</KONETS></NAZNACHENIE></BANK></PAYDETAILS></p>");
  ASSERT_TRUE(details.load(file));
  EXPECT_EQ(details.Version(), 0);
  EXPECT_EQ(details.BankText(PayDetails::kPurposeEnd), " end");
  EXPECT_EQ(details.BankText(PayDetails::kBankName), "");
}

TEST(PayDetails, RulesAreFoundByTheirExactNameInAnyOrder) {
  testsupport::TempDir dir;
  const auto file = dir.path() / "qvparameters.xml";
  PayDetails details;
  // Out of order, a second Rule2 (the first counts), a leading zero and a
  // rule beyond the count (neither is a rule), other elements between.
  Write(file,
        "<p><Rulez count=\"3\"><Rule3>third</Rule3><Note>x</Note><Rule2> second </Rule2><Rule2>again</Rule2>"
        "<Rule01>zero</Rule01><Rule4>beyond</Rule4><Rule>none</Rule><Rule1x>junk</Rule1x></Rulez></p>");
  ASSERT_TRUE(details.load(file));
  // Rule1x does not count as Rule1, so the first entry is empty.
  EXPECT_EQ(details.Rules(), (std::vector<std::string>{"", "second", "third"}));

  // A count past the cap gives the capped number of rules, not more.
  Write(file, "<p><Rulez count=\"2000000000\"><Rule1>one</Rule1></Rulez></p>");
  ASSERT_TRUE(details.load(file));
  ASSERT_EQ(details.RuleCount(), PayDetails::kMaxRules);
  EXPECT_EQ(details.Rules()[0], "one");
  EXPECT_EQ(details.Rules()[1], "");
}
