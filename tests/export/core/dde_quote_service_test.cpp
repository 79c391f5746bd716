// The DDE quote server over the socket stand-in: topics from the
// instruments, quotes with the user's separator from one rates snapshot,
// and the rates task's advise hook pushing new quotes.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "data/dde_quote_server.h"
#include "data/instrument_list.h"
#include "export/core/dde_quote_service.h"
#include "platform/dde/dde_server.h"
#include "platform/registry/registry.h"
#include "tests/support/test_support.h"

namespace {

Npp_Instrument DdeInstrument(int id, const std::string& name) {
  Npp_Instrument instrument(id);
  instrument.m_currency = name;
  instrument.m_label = name;
  instrument.m_pips = 0.0001;
  return instrument;
}

// The rates as the data manager's table holds them; counts every look-up.
struct DdeRates {
  std::mutex lock;
  std::map<int, std::pair<double, double>> prices;
  int lookups = 0;
  // The service reaches this through the callback given to its constructor. An id without a price
  // returns false and leaves bid and ask untouched. The lock is needed because tests change the
  // prices while the service is running.
  bool Get(int id, double& bid, double& ask) {
    std::lock_guard guard(lock);
    ++lookups;
    const auto found = prices.find(id);
    if (found == prices.end()) return false;
    bid = found->second.first;
    ask = found->second.second;
    return true;
  }
};

// Joins the fields with single spaces, so that a whole reply can be compared as one string. A read
// that brings no line becomes "(nothing)", which shows up plainly in a failed comparison.
std::string Line(const std::optional<std::vector<std::string>>& fields) {
  if (!fields) return "(nothing)";
  std::string line;
  for (const std::string& field : *fields) line += (line.empty() ? "" : " ") + field;
  return line;
}

struct DdeServiceFixture : ::testing::Test {
  // The order of the members matters: the registry and socket paths are built from home, and the
  // service uses the instruments and rates. Members are destroyed in reverse, so the client and
  // the service go before what they depend on.
  testsupport::ScopedHome home;
  testsupport::ScopedEnv registry{"CORVANT_REGISTRY", (home.path() / "registry").string()};
  InstrumentList instruments;
  DdeRates rates;
  std::filesystem::path socket = home.path() / "dde";
  std::unique_ptr<DdeQuoteService> service;
  platform::dde::Client client;

  void SetUp() override {
    instruments.Replace({DdeInstrument(1, "EUR/USD"), DdeInstrument(3, "GBP/USD"), DdeInstrument(5, "USD/JPY")});
    // Only instrument 1 starts with a price. The other two are known names without a quote, which
    // is a different case from an unknown name.
    rates.prices[1] = {1.2345, 1.2347};
    service = std::make_unique<DdeQuoteService>(instruments, [this](int id, double& b, double& a) { return rates.Get(id, b, a); });
    std::string error;
    ASSERT_TRUE(service->Start(socket, &error)) << error;
    service->SetDecimalSeparator(',');
    ASSERT_TRUE(client.Connect(socket));
  }
  // Reads exactly one line as the answer. Any pushed lines must be read first, or the next one
  // would be taken for the reply.
  std::string Ask(const std::vector<std::string>& fields) {
    EXPECT_TRUE(client.Send(fields));
    return Line(client.ReadLine(5000));
  }
};

TEST_F(DdeServiceFixture, QuotesTopicsAndTheirAbsence) {
  EXPECT_EQ(Ask({"REQUEST", "EUR/USD", "BID", "1"}), "DATA EUR/USD BID 1,234500");
  EXPECT_EQ(Ask({"REQUEST", "eur/usd", "ask", "1"}), "DATA eur/usd ask 1,234700") << "names ignore case";
  EXPECT_EQ(Ask({"REQUEST", "GBP/USD", "BID", "1"}), "NODATA GBP/USD BID") << "no tick yet";
  EXPECT_EQ(Ask({"REQUEST", "EUR/USD", "LAST", "1"}), "NODATA EUR/USD LAST");
  // Only the last field differs from the first request, so it alone turns the answer into NODATA.
  EXPECT_EQ(Ask({"REQUEST", "EUR/USD", "BID", "13"}), "NODATA EUR/USD BID");
  EXPECT_EQ(Ask({"REQUEST", "XYZ", "BID", "1"}), "NODATA XYZ BID");
  // Connecting succeeds even for XYZ, which is not an instrument; the missing quote shows only
  // when data is requested.
  EXPECT_EQ(Ask({"CONNECT", "VA2000", "XYZ"}), "OK");
  // The answer has several lines, so Ask does not fit here: one PAIR for each instrument in list
  // order, then END. The names sent do not narrow the list.
  ASSERT_TRUE(client.Send({"WILDCONNECT", "OTHER", "XYZ"}));
  for (const char* topic : {"EUR/USD", "GBP/USD", "USD/JPY"})
    EXPECT_EQ(Line(client.ReadLine(5000)), std::string("PAIR VA2000 ") + topic);
  EXPECT_EQ(Line(client.ReadLine(5000)), "END");
}

TEST_F(DdeServiceFixture, TheRatesTasksAdvisePushesTheNewQuoteToEveryLink) {
  ASSERT_EQ(Ask({"ADVSTART", "EUR/USD", "BID", "1"}), "OK");
  ASSERT_EQ(Ask({"ADVSTART", "GBP/USD", "ASK", "1"}), "OK");
  {
    std::lock_guard guard(rates.lock);
    rates.prices[1] = {1.25, 1.2502};
    rates.prices[3] = {1.5, 1.5003};
  }
  // Requests are answered from the last snapshot and not from the live table, so the price just
  // written is still unseen. PostAdvise starts the next round, which takes the new prices and
  // pushes them.
  EXPECT_EQ(Ask({"REQUEST", "GBP/USD", "ASK", "1"}), "NODATA GBP/USD ASK") << "until the next round";
  EXPECT_NE(DdeQuoteServer::Global().PostAdvise(), 0);
  EXPECT_EQ(Line(client.ReadLine(5000)), "ADVDATA EUR/USD BID 1,250000");
  EXPECT_EQ(Line(client.ReadLine(5000)), "ADVDATA GBP/USD ASK 1,500300");
  EXPECT_EQ(Ask({"REQUEST", "GBP/USD", "ASK", "1"}), "DATA GBP/USD ASK 1,500300");

  service->Stop();
  EXPECT_EQ(DdeQuoteServer::Global().PostAdvise(), 0) << "the hook goes with the server";
}

// A client reads the text it was last pushed: each link's ADVDATA line is
// its REQUEST's DATA line, also for names in other letter case and with the
// separator changed between rounds; links without a quote push nothing.
TEST_F(DdeServiceFixture, EveryAdviseLineIsTheAnswerToItsRequest) {
  const std::vector<std::vector<std::string>> links = {{"EUR/USD", "BID"}, {"eur/usd", "ask"}, {"GBP/USD", "Bid"},
                                                       {"USD/JPY", "ASK"}, {"XYZ", "BID"},     {"EUR/USD", "LAST"}};
  // A link is accepted even when it can never have a quote, as with XYZ or LAST; such a link stays
  // silent in the rounds below.
  for (const auto& link : links) ASSERT_EQ(Ask({"ADVSTART", link[0], link[1], "1"}), "OK") << link[0];
  {
    std::lock_guard guard(rates.lock);
    rates.prices[3] = {1.5, 1.5003};
    // The very large ask checks that long numbers are not cut: 16 digits, the separator and six
    // decimals make 23 characters.
    rates.prices[5] = {110.25, 1e15};
  }
  for (const char separator : {',', '.'}) {
    service->SetDecimalSeparator(separator);
    ASSERT_NE(DdeQuoteServer::Global().PostAdvise(), 0);
    std::vector<std::string> pushed;
    // Of the six links, XYZ and LAST have no quote, which leaves four lines. All four must be read
    // before the requests below, as both kinds of line arrive on the same connection.
    for (int i = 0; i < 4; ++i) pushed.push_back(Line(client.ReadLine(5000)));
    std::vector<std::string> answered;
    for (const auto& link : links) {
      const std::string answer = Ask({"REQUEST", link[0], link[1], "1"});
      // The prefix test drops the NODATA answers. Putting "ADV" before "DATA EUR/USD BID 1,234500"
      // gives the very line that the push should have had.
      if (answer.rfind("DATA ", 0) == 0) answered.push_back("ADV" + answer);
    }
    EXPECT_EQ(pushed, answered) << "separator " << separator;
    EXPECT_EQ(pushed.back(), std::string("ADVDATA USD/JPY ASK 1000000000000000") + separator + "000000");
  }
}

TEST(DdeQuoteText, SeparatorAndFormat) {
  EXPECT_EQ(DdeQuoteService::FormatQuote(1.2345, ','), "1,234500");
  EXPECT_EQ(DdeQuoteService::FormatQuote(110.5, '.'), "110.500000");
  EXPECT_EQ(DdeQuoteService::FormatQuote(0, ','), "0,000000");

  testsupport::ScopedHome home;
  // The test writes a registry value further down, so it works on a registry inside its own
  // temporary home.
  testsupport::ScopedEnv registry("CORVANT_REGISTRY", (home.path() / "registry").string());
  // LC_ALL takes precedence over LC_NUMERIC, so a value inherited from the environment would hide
  // the locales chosen below.
  testsupport::ScopedEnv all("LC_ALL", "");
  {
    testsupport::ScopedEnv numeric("LC_NUMERIC", "ru_RU.UTF-8");
    testsupport::ScopedLocale probe("ru_RU.UTF-8");
    // The Russian locale may not be installed on the machine; the check is then skipped and does
    // not fail.
    if (probe.ok()) {
      EXPECT_EQ(DdeQuoteService::ReadDecimalSeparator(), ',') << "the user's number format";
    }
  }
  testsupport::ScopedEnv numeric("LC_NUMERIC", "C");
  EXPECT_EQ(DdeQuoteService::ReadDecimalSeparator(), '.');
  // The locale still says "." at this point, so reading ";" can only come from the registry.
  platform::registry::WriteString("Control Panel\\International", "sDecimal", ";");
  EXPECT_EQ(DdeQuoteService::ReadDecimalSeparator(), ';') << "the registry's value wins";
}

}  // namespace
