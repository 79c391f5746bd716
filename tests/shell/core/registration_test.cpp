/*
 * Checks the order and form of the parameters sent to open a real or a demo account, and the path
 * of the wizard through its pages. For a real account the form is first copied into a UserInfo
 * with the date, and the query is built from that. The wizard runs against scripted pages that
 * replay results and record which page was asked for.
 */
#include "shell/core/registration.h"

#include <gtest/gtest.h>

namespace {

class ScriptedPages : public RegistrationPages {
 public:
  explicit ScriptedPages(std::vector<int> results) : m_results(std::move(results)) {}
  Kind ChooseKind() override { return Kind::kReal; }
  // Once the script runs out the answer is 2, which ends the wizard as not done, so a wizard that
  // asks for too many pages stops instead of looping.
  int RunWizardPage(int index) override {
    pages.push_back(index);
    return m_next < m_results.size() ? m_results[m_next++] : 2;
  }
  RealAccountForm ReadRealForm() override { return {}; }
  bool RunDemoForm(DemoAccountForm&) override { return false; }
  std::vector<int> pages;

 private:
  std::vector<int> m_results;
  std::size_t m_next = 0;
};

// The texts differ from field to field, so two swapped parameters show up in the comparison.
RealAccountForm Form(int route) {
  RealAccountForm f;
  f.organisationType = 2;
  f.russianCitizen = false;
  f.birthDate = OleDateTime(1980, 3, 4, 0, 0, 0);
  f.passportDate = OleDateTime(2001, 5, 6, 0, 0, 0);
  f.fullName = "Full";
  f.passportSeries = "S";
  f.passportNumber = "N";
  f.passportIssuer = "I";
  f.foreignCountry = "FC";
  f.paymentRoute = route;
  f.bankName = "BN";
  f.bankInn = "INN";
  f.bankBik = "BIK";
  f.correspondentAccount = "CA";
  f.settlementAccount = "SA";
  f.purseNumber = "Z123";
  f.recipient = "R";
  f.city = "Москва";
  f.region = "Reg";
  f.country = "Cty";
  f.address = "Addr";
  f.postalCode = "101000";
  f.login = "newbie";
  f.onlinePassword = "pw";
  f.phonePassword = "pp";
  f.phone = "123";
  f.email = "a@b";
  f.lastName = "L";
  f.firstName = "F";
  f.middleName = "M";
  return f;
}

}  // namespace

TEST(Registration, RealAccountParametersInOrder) {
  UserInfo info;
  // Set before the copy to show that the copy leaves it alone.
  info.userId = 77;
  CopyRegistrationData(Form(0), OleDateTime(2026, 12, 14, 10, 0, 0), info);
  EXPECT_EQ(info.userId, 77);
  RealAccountQuery query;
  AddRealAccountParameters(query, info, "|");
  // The order is fixed by position: index 14 is the settlement account, index 19 the city with the
  // third argument glued on. The date passed in loses its time of day.
  const std::vector<std::string> want = {
      "2", "Full", "1980-03-04", "S", "N", "I", "2001-05-06", "0", "FC", "2026-12-14", "0", "BN", "BIK", "CA", "SA",
      "INN", "R", "101000", "Addr", "Москва|", "Reg", "Cty", "newbie", "pw", "pp", "F", "M", "L", "123", "a@b", "10"};
  EXPECT_EQ(query.params(), want);
  EXPECT_EQ(query.number(), 1002u);

  // Route 2 sends the purse number as the settlement account; a promotion
  // code follows the city.
  CopyRegistrationData(Form(2), OleDateTime(2026, 12, 14, 10, 0, 0), info);
  RealAccountQuery purse;
  AddRealAccountParameters(purse, info, "|SPRING");
  ASSERT_EQ(purse.params().size(), 31u);
  EXPECT_EQ(purse.params()[14], "Z123");
  EXPECT_EQ(purse.params()[19], "Москва|SPRING");
}

TEST(Registration, DemoParameters) {
  // The form's sixth member is empty and the sixth parameter is the bare "|"; the flag goes out as
  // "1".
  DemoAccountForm form{"e@x", "F", "L", "newbie", "pw", "", true};
  DemoAccountQuery query;
  AddDemoAccountParameters(query, form, "|");
  EXPECT_EQ(query.params(), (std::vector<std::string>{"newbie", "pw", "e@x", "F", "L", "|", "1"}));
}

TEST(Registration, WizardMovesBackAndForth) {
  using P = RegistrationPages;
  struct Case {
    std::vector<int> results;
    bool done;
    std::vector<int> pages;
  };
  // In the second case Next leads from 0 to 1, Back to 0, then three times Next goes through 1 and
  // 2 to the end.
  const Case cases[] = {
      {{P::kNext, P::kNext, P::kNext}, true, {0, 1, 2}},
      {{P::kNext, P::kBack, P::kNext, P::kNext, P::kNext}, true, {0, 1, 0, 1, 2}},
      {{P::kBack}, false, {0}},  // back from the first page cancels
      {{P::kNext, 2}, false, {0, 1}},
  };
  for (const auto& c : cases) {
    ScriptedPages pages(c.results);
    EXPECT_EQ(RunWizard(pages, 3), c.done);
    EXPECT_EQ(pages.pages, c.pages);
  }
}
