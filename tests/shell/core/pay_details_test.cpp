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

  Write(file, "<p><PAYDETAILS><BANK><NAZNACHENIE><KONETS>end</KONETS></NAZNACHENIE></BANK></PAYDETAILS></p>");
  ASSERT_TRUE(details.load(file));
  EXPECT_EQ(details.Version(), 0);
  EXPECT_EQ(details.BankText(PayDetails::kPurposeEnd), " end");
  EXPECT_EQ(details.BankText(PayDetails::kBankName), "");
}
