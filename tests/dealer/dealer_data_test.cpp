// The dealer's data files: what each directive sets, which scripted reply
// answers a query, and clear errors naming the line for bad input.
#include <gtest/gtest.h>

#include "data/npp_table.h"
#include "data/query_response.h"
#include "data/typed_requests.h"
#include "protocol/response_commands.h"
#include "protocol/session_manager.h"
#include "tests/support/test_support.h"
#include "tools/corvant-dealer/server/dealer_data.h"

using dealer::DealerData;
using dealer::ParseDealerData;

// Runs small dealer scripts through ParseDealerData and reads the result back through the lookups
// of DealerData, such as FindAccount, FindInstrument and FindQuery. A parse either yields data or
// yields something false and leaves its reason in the `error` string passed in, so the tests
// assert on the data before they dereference it. Two tests skip the parser and fill a DealerData
// by hand, to pin which reply SetQuery and FindQuery settle on and how IndexInstruments keeps up
// with a changing list. The row tests go one step further and decode the reply bytes with
// Npp_Table, and the last two tests go through LoadDealerData and real files.
TEST(DealerData, EveryDirectiveSetsItsPart) {
  const char* text = R"(# a comment line
account 1001 "pass word" number=123456 kind=10 access=1   # trailing comment
instrument 2 USD/JPY pips=0.01 bid=110.25 ask=110.28 lot=50000 margin=1000.5 long-ticks=1
profile * SEND_RATE_INSTRUMENT "1,2"
profile 1001 THEME "dark \"blue\""
query 133 status=0 count=2 hex="0102 0304"
query 22 params=5|x text="Новость"
query 117 silent
query 2009 disconnect delay=250
push rates every=100
push event every=500 type=28 ref=4
fault instruments cut count=2
fault 3000 delay=1500
fault rates pause=6000 count=3
fault order mode
fault 133 bloat
fault * append=4 count=1000
fault quote drop
fault chart cut
fault events mode
fault rate drop
fault profile bloat
deal fill later=12000 count=2
deal refuse status=-1
)";
  std::string error;
  const auto data = ParseDealerData(text, error);
  // An ASSERT rather than an EXPECT: the lines below dereference `data`, so the test has to stop
  // here when the parse fails.
  ASSERT_TRUE(data) << error;

  const dealer::Account* account = data->FindAccount("1001");
  ASSERT_TRUE(account);
  EXPECT_EQ(account->password, "pass word");
  EXPECT_EQ(account->number, 123456);
  EXPECT_EQ(account->kind, 10);
  EXPECT_EQ(account->access, 1);

  const dealer::Instrument* jpy = data->FindInstrument(2);
  ASSERT_TRUE(jpy);
  EXPECT_EQ(jpy->record.name, "USD/JPY");
  EXPECT_DOUBLE_EQ(jpy->record.pips, 0.01);
  EXPECT_DOUBLE_EQ(jpy->ask, 110.28);
  // The option names differ from the fields they fill: lot= ends up in record.imm, and long-ticks=
  // in record.isFourByteRate. The prices are not part of the record; bid and ask sit on the
  // Instrument itself.
  EXPECT_EQ(jpy->record.imm, 50000);
  EXPECT_DOUBLE_EQ(jpy->record.margin, 1000.5);
  EXPECT_EQ(jpy->record.isFourByteRate, 1);

  // The star is stored as an ordinary key beside the logins, so a profile for everyone and one for
  // 1001 stay separate entries here. The comma inside the quoted value does not split it.
  EXPECT_EQ(data->profiles.at("*").at("SEND_RATE_INSTRUMENT"), "1,2");
  EXPECT_EQ(data->profiles.at("1001").at("THEME"), "dark \"blue\"");

  const dealer::QueryReply* account133 = data->FindQuery(133, {});
  ASSERT_TRUE(account133);
  EXPECT_EQ(account133->count, 2u);
  // The space in hex="0102 0304" only groups the digits: the result is four bytes, with nothing in
  // between.
  EXPECT_EQ(account133->bytes, std::string("\x01\x02\x03\x04", 4));
  const dealer::QueryReply* news = data->FindQuery(22, {"5", "x"});
  ASSERT_TRUE(news);
  // Seven Cyrillic letters take one byte each and a closing NUL makes eight. The length is passed
  // explicitly because a std::string built from the bare literal would stop before that NUL, and
  // the comparison would then miss it.
  EXPECT_EQ(news->bytes, std::string("\xCD\xEE\xE2\xEE\xF1\xF2\xFC\0", 8)) << "text= goes on the wire in windows-1251";
  // Query 22 was scripted with params= alone, so there is no general reply to fall back on and the
  // lookup gives null. A query with both kinds is covered further down, in the test of exact
  // parameters.
  EXPECT_EQ(data->FindQuery(22, {"6"}), nullptr) << "params= answers only its own parameters";
  EXPECT_TRUE(data->FindQuery(117, {})->silent);
  EXPECT_TRUE(data->FindQuery(2009, {})->disconnect);
  EXPECT_EQ(data->FindQuery(2009, {})->delayMs, 250);

  EXPECT_EQ(data->pushes.ratesEveryMs, 100);
  EXPECT_EQ(data->pushes.eventsEveryMs, 500);
  EXPECT_EQ(data->pushes.eventType, 28);
  EXPECT_EQ(data->pushes.eventRef, 4);

  // One entry for each fault line, in the order of the text, which is what the indexes below rely
  // on: a fault line added in the middle of the script shifts those after it. The ASSERT also
  // guards the indexed reads.
  ASSERT_EQ(data->faults.size(), 11u);
  EXPECT_EQ(data->faults[0].commandId, cmdInstruments);
  EXPECT_EQ(data->faults[0].kind, dealer::ReplyFault::Cut);
  EXPECT_EQ(data->faults[0].count, 2);
  // A target written as a number means a numbered query. Such queries share the one command
  // cmdTransparent, so the command id alone cannot tell 3000 from 133 and queryNumber has to be
  // checked with it.
  EXPECT_EQ(data->faults[1].commandId, cmdTransparent);
  EXPECT_EQ(data->faults[1].queryNumber, 3000u);
  EXPECT_EQ(data->faults[1].kind, dealer::ReplyFault::Delay);
  EXPECT_EQ(data->faults[1].delayMs, 1500);
  EXPECT_EQ(data->faults[2].commandId, cmdRates);
  EXPECT_EQ(data->faults[2].kind, dealer::ReplyFault::Pause);
  // pause= is kept in delayMs, the same field delay= uses. The kind is what separates them: Delay
  // with 1500 for query 3000, Pause with 6000 for the rates.
  EXPECT_EQ(data->faults[2].delayMs, 6000);
  EXPECT_EQ(data->faults[2].count, 3);
  EXPECT_EQ(data->faults[3].commandId, cmdOrder);
  EXPECT_EQ(data->faults[3].kind, dealer::ReplyFault::Mode);
  EXPECT_EQ(data->faults[4].queryNumber, 133u);
  EXPECT_EQ(data->faults[4].kind, dealer::ReplyFault::Bloat);
  EXPECT_EQ(data->faults[5].commandId, cmdAnyId) << "every frame";
  EXPECT_EQ(data->faults[5].kind, dealer::ReplyFault::Append);
  EXPECT_EQ(data->faults[5].appendBytes, 4);
  EXPECT_EQ(data->faults[5].count, 1000);
  // The line for query 3000 gives no count=, so this is the default: a fault applies once unless
  // told otherwise.
  EXPECT_EQ(data->faults[1].count, 1);
  EXPECT_EQ(data->faults[6].commandId, cmdQuote) << "the quote request's reply, apart from the orders'";
  EXPECT_EQ(data->faults[6].kind, dealer::ReplyFault::Drop);
  // The frames no other target names: a chart's bars, the events pushed, the
  // latest rate (the stall probe's answer too) and the profile writes.
  EXPECT_EQ(data->faults[7].commandId, cmdChart);
  EXPECT_EQ(data->faults[8].commandId, cmdSysEvents);
  EXPECT_EQ(data->faults[8].kind, dealer::ReplyFault::Mode);
  EXPECT_EQ(data->faults[9].commandId, cmdGetRate);
  EXPECT_EQ(data->faults[10].commandId, cmdSetUserProfile);
  EXPECT_EQ(data->faults[10].kind, dealer::ReplyFault::Bloat);

  ASSERT_EQ(data->deals.size(), 2u);
  EXPECT_EQ(data->deals[0].kind, dealer::DealAnswer::Fill);
  EXPECT_EQ(data->deals[0].laterMs, 12000);
  EXPECT_EQ(data->deals[0].count, 2);
  EXPECT_EQ(data->deals[1].kind, dealer::DealAnswer::Refuse);
  EXPECT_EQ(data->deals[1].status, -1);
  // Without later= the wait is 0, which is how an answer given at once differs from the fill above
  // with its 12000 ms.
  EXPECT_EQ(data->deals[1].laterMs, 0);
}

// A trade line can give a restarted dealer the book it had: the group
// number a trade carries and when it opened.
TEST(DealerData, ATradeLineGivesItsGroupNumberAndOpenTime) {
  std::string error;
  const auto data = ParseDealerData(
      "account 1001 s\ninstrument 1 X\ntrade 1001 5014 1 buy 10 1.2 group=42 opened=\"2024-03-12 14:02:11\"\n"
      "trade 1001 5015 1 sell 10 1.2\n",
      error);
  ASSERT_TRUE(data) << error;
  // Books are keyed by login, and the trades inside one are found by the ID from the trade line,
  // here 5014 and 5015.
  const dealer::AccountBook& book = data->books.at("1001");
  const dealer::BookTrade* kept = dealer::FindTrade(book, 5014);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->group, 42);
  EXPECT_DOUBLE_EQ(kept->openTime, OleDateTime(2024, 3, 12, 14, 2, 11).GetDays());
  const dealer::BookTrade* plain = dealer::FindTrade(book, 5015);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->group, 0);
  // Without opened= the time is taken from the clock during the parse, so no exact value can be
  // expected. Being later than the fixed date of the other trade is enough to show it was neither
  // left at zero nor copied from that line.
  EXPECT_GT(plain->openTime, OleDateTime(2024, 3, 12, 14, 2, 11).GetDays()) << "opened when the data was loaded";
  EXPECT_FALSE(ParseDealerData("instrument 1 X\ntrade demo 1 1 buy 1 1.2 opened=today", error));
  EXPECT_NE(error.find("line 2: opened wants"), std::string::npos) << error;
  EXPECT_FALSE(ParseDealerData("instrument 1 X\ntrade demo 1 1 buy 1 1.2 group=x", error));
  EXPECT_NE(error.find("line 2: group wants a whole number"), std::string::npos) << error;
}

// SetQuery treats the number together with the parameters as the identity of a reply, and
// FindQuery tries the exact parameters first. Query 21 with {1, 0} therefore gets count 2, while
// {1, 9} matches no exact entry and falls back to the general reply with count 1.
TEST(DealerData, ExactParametersGoBeforeTheGeneralReplyAndLaterSettingsWin) {
  DealerData data;
  dealer::QueryReply general;
  general.number = 21;
  general.count = 1;
  data.SetQuery(general);
  dealer::QueryReply exact = general;
  exact.matchParams = true;
  exact.params = {"1", "0"};
  exact.count = 2;
  data.SetQuery(exact);
  EXPECT_EQ(data.FindQuery(21, {"1", "0"})->count, 2u);
  EXPECT_EQ(data.FindQuery(21, {"1", "9"})->count, 1u);
  general.count = 3;
  data.SetQuery(general);
  EXPECT_EQ(data.FindQuery(21, {})->count, 3u);
  // Three calls of SetQuery leave two entries, because the third has the same number and no
  // parameters, like the first, and takes its place. If it were appended instead, which count the
  // lookup returned would depend on the search order.
  EXPECT_EQ(data.queries.size(), 2u) << "a reply for the same parameters replaces the old one";
  EXPECT_EQ(data.FindQuery(99, {}), nullptr);
}

// The index must find what a search of the list finds: the first instrument
// of an id, nothing for an unknown id, and the list's present state after it
// grew or shrank since it was indexed.
TEST(DealerData, InstrumentLookupFindsWhatASearchOfTheListFinds) {
  // The yardstick for the index: a plain walk from the front, so the first of several equal ids
  // wins and an unknown id gives null. It returns the address of the list element, which lets the
  // comparison below tell two instruments with the same id apart.
  const auto search = [](const DealerData& data, std::int32_t id) -> const dealer::Instrument* {
    for (const dealer::Instrument& instrument : data.instruments)
      if (instrument.record.id == id) return &instrument;
    return nullptr;
  };
  // Fills the list without indexing it; the loop below calls IndexInstruments itself, so that each
  // case can change the list after that point.
  const auto make = [](const std::vector<std::int32_t>& ids) {
    DealerData data;
    for (const std::int32_t id : ids) {
      dealer::Instrument instrument;
      instrument.record.id = id;
      instrument.bid = static_cast<double>(data.instruments.size());  // tells duplicates apart
      data.instruments.push_back(instrument);
    }
    return data;
  };
  struct Case {
    const char* what;
    std::vector<std::int32_t> ids;
    void (*change)(DealerData&);  // after indexing
    // False means "not known to be unique" rather than "has duplicates". The grown list holds 1,
    // 2, 9 and the shrunk one 2, 3, neither with a repeat, yet both expect false because they
    // changed after indexing. The empty list expects false too.
    bool unique;                  // whether no id repeats, as known
  };
  const Case cases[] = {
      {"indexed as is", {3, 1, 255, 7}, [](DealerData&) {}, true},
      {"duplicate ids: the first wins", {5, 2, 5, 2}, [](DealerData&) {}, false},
      {"grown after indexing",
       {1, 2},
       [](DealerData& d) {
         // Growing a vector may move its elements, so an index must not hand out addresses
         // remembered from before. The copy keeps id 1 until the next line changes it to 9, an id
         // the index has not met.
         d.instruments.push_back(d.instruments[0]);
         d.instruments.back().record.id = 9;
       },
       false},
      {"shrunk after indexing", {1, 2, 3}, [](DealerData& d) { d.instruments.erase(d.instruments.begin()); }, false},
      {"an id changed in place, then indexed again",
       {1, 2, 3},
       [](DealerData& d) {
         // Changing an id in place leaves the length of the list as it was, so this case indexes
         // again itself. The ids are then 3, 2, 3, and a lookup of 3 has to find the first
         // element, not the last, while 1 is no longer found.
         d.instruments[0].record.id = 3;
         d.IndexInstruments();
       },
       false},
      {"empty", {}, [](DealerData&) {}, false},
  };
  for (const Case& c : cases) {
    DealerData data = make(c.ids);
    data.IndexInstruments();
    c.change(data);
    const DealerData copy = data;  // the index travels with the list
    // Goes one past both ends of the range 0 to 255, so that ids outside it are shown to give null
    // instead of reaching beyond a table.
    for (std::int32_t id = -1; id <= 256; ++id) {
      EXPECT_EQ(data.FindInstrument(id), search(data, id)) << c.what << ", id " << id;
      // The search runs over the copy's own list, so the lookup must return an address inside the
      // copy. An index that carried raw pointers along would return elements of `data` and fail
      // here.
      EXPECT_EQ(copy.FindInstrument(id), search(copy, id)) << c.what << ", id " << id << " (copy)";
    }
    EXPECT_EQ(data.InstrumentIdsUnique(), c.unique) << c.what;
  }
  std::string error;
  const auto parsed = ParseDealerData("instrument 4 A\ninstrument 9 B\ninstrument 4 C\n", error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->FindInstrument(4)->record.name, "A") << "a parsed list comes indexed";
  // The parser accepts a second instrument line with an id already used and keeps both, unlike a
  // repeated trade ID, which is an error. The price is that uniqueness cannot be assumed after a
  // parse.
  EXPECT_FALSE(parsed->InstrumentIdsUnique());
}

TEST(DealerData, BadLinesAreReportedWithTheirNumber) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"account 1001", "line 1: usage: account LOGIN PASSWORD"},
      {"\naccount a b number=x", "line 2: number wants a whole number"},
      {"account a b colour=3", "line 1: unknown option 'colour'"},
      {"instrument 300 X", "line 1: instrument ID must be 1 to 255"},
      {"instrument 1 X pips=0", "line 1: pips must be above 0"},
      // Pips the tick coder cannot count points in, named at load rather
      // than stopping the dealer at its first rate.
      {"\ninstrument 7 TINY pips=4.6e-10", "line 2: instrument 7 TINY: pips 4.6e-10 is too small"},
      {"instrument 7 TINY pips=1e-300", "line 1: instrument 7 TINY: pips 1e-300 is too small"},
      {"instrument 7 HUGE pips=3", "line 1: instrument 7 HUGE: pips 3 is too large"},
      {"instrument 7 HUGE pips=inf", "line 1: instrument 7 HUGE: pips inf is too large"},
      {"instrument 7 X pips=nan", "line 1: pips must be above 0"},
      {"instrument 1 X bid=1.3 ask=1.2", "line 1: ask below bid"},
      {"instrument 1 X bid=1,2", "line 1: bid wants a number"},
      {"query 21 hex=0g", "line 1: hex wants pairs of hexadecimal digits"},
      {"query 21 hex=00 text=a", "line 1: give hex= or text=, not both"},
      {"query 21 count=-1", "line 1: count is out of range"},
      {"query 21 delay=-5", "line 1: delay must not be negative"},
      {"push quotes every=1", "line 1: push wants 'rates' or 'event'"},
      {"profile 1001 KEY", "line 1: usage: profile LOGIN|* KEY VALUE"},
      {"account \"open", "line 1: unclosed quote"},
      {"frobnicate 1", "line 1: unknown directive 'frobnicate'"},
      {"trade 1", "line 1: usage: trade LOGIN ID INSTR"},
      {"balance demo lots", "line 1: AMOUNT wants a number"},
      {"balance demo 100000.005", "line 1: AMOUNT wants a sum in whole cents, not '100000.005'"},
      {"balance demo 99999999999.001", "line 1: AMOUNT wants a sum in whole cents, not '99999999999.001'"},
      {"balance demo 10000000000000.5", "line 1: AMOUNT wants a sum from 0 to 100000000000, not '10000000000000.5'"},
      {"balance demo 1e306", "line 1: AMOUNT wants a sum from 0 to 100000000000, not '1e306'"},
      {"balance demo -0.01", "line 1: AMOUNT wants a sum from 0 to 100000000000, not '-0.01'"},
      {"balance demo nan", "line 1: AMOUNT wants a sum from 0 to 100000000000, not 'nan'"},
      {"instrument 1 X\ntrade demo 1 9 buy 1 1.2", "line 2: no instrument 9"},
      {"instrument 1 X\ntrade demo 1 1 hold 1 1.2", "line 2: side wants buy or sell"},
      {"instrument 1 X\ntrade demo 1 1 buy 0 1.2", "line 2: LOTS must be 1 to 1000000"},
      {"instrument 1 X\ntrade demo 1 1 buy 1 1.2\ntrade demo 1 1 buy 1 1.3", "line 3: trade 1 is there already"},
      {"instrument 1 X\npending demo 1 1 buy 1 1.2 expiry=tomorrow", "line 2: expiry wants"},
      {"instrument 1 X\npending demo 1 1 buy 1 1e308", "line 2: the price 1e+308 is out of the instrument's range"},
      {"instrument 1 X\npending demo 1 1 buy 1 inf", "line 2: the price inf is out of the instrument's range"},
      {"instrument 1 X\npending demo 1 1 buy 1 1.2 trail=inf", "line 2: trail inf is out of the instrument's range"},
      {"instrument 1 X\npending demo 1 1 buy 1 1.2 stop=nan", "line 2: stop nan is out of the instrument's range"},
      {"instrument 1 X\ntrade demo 1 1 buy 1 1.2 trail=1e308", "line 2: trail 1e+308 is out of the instrument's range"},
      {"instrument 1 X\ntrade demo 1 1 buy 1 1.2 limit=-inf", "line 2: limit -inf is out of the instrument's range"},
      {"deal hold", "line 1: unknown deal answer 'hold'"},
      {"deal refuse", "line 1: refuse wants status=N"},
      {"deal header status=0", "line 1: a header status is not 0"},
      {"deal requote price=x", "line 1: price wants a number"},
      {"deal fill count=0", "line 1: count must be 1 or more"},
      {"deal accept later=500", "line 1: later= goes with fill only"},
      {"deal fill later=-1", "line 1: later must not be negative"},
      {"deal fill later=500 delay=5", "line 1: a fill made later is answered when it is made: no delay="},
      {"row 122 COLOUR=1", "line 1: "},
      {"row 122 LOTS=many", "line 1: "},
      {"row 122 LOTS", "line 1: row fields are FIELD=VALUE"},
      {"row 99999 X=1", "line 1: query 99999 has no record type"},
      {"instrument 1 X high=top", "line 1: high wants a number"},
      {"instruments", "line 1: usage: instruments status=N"},
      {"instruments status=x", "line 1: status wants a whole number"},
      {"instruments status=5 count=0", "line 1: count must be 1 or more"},
      {"user", "line 1: usage: user LOGIN"},
      {"user 1001 colour=red", "line 1: record 0: no field colour"},
      {"user 1001 id", "line 1: row fields are FIELD=VALUE"},
      {"fault instruments", "line 1: usage: fault"},
      {"fault instruments cut drop", "line 1: usage: fault"},
      {"fault instruments bend", "line 1: unknown option 'bend'"},
      {"fault charts cut", "line 1: fault NUMBER wants a whole number"},
      {"fault events delay=100", "line 1: the events are pushed as they come: use pause= to stall them"},
      {"fault -1 cut", "line 1: fault NUMBER -1 is out of range"},
      {"fault 4294967296 cut", "line 1: fault NUMBER 4294967296 is out of range"},
      {"query -1 status=1", "line 1: query NUMBER -1 is out of range"},
      {"row 4294967296 ID=1", "line 1: row NUMBER 4294967296 is out of range"},
      {"instrument 2147483648 X", "line 1: instrument ID 2147483648 is out of range"},
      {"instrument 1 X\ntrade demo -2147483649 1 buy 1 1.2", "line 2: ID -2147483649 is out of range"},
      {"fault 3000 cut count=0", "line 1: count must be 1 or more"},
      {"fault 3000 delay=-1", "line 1: delay and pause must not be negative"},
      {"fault 3000 pause=-5", "line 1: delay and pause must not be negative"},
      {"fault rates delay=100", "line 1: the rates are pushed as they come: use pause= to stall them"},
      {"fault order pause=10 mode", "line 1: usage: fault"},
      {"fault order append=4 cut", "line 1: usage: fault"},
      {"fault order append", "line 1: append wants a whole number"},
      {"fault order append=0", "line 1: append must be 1 to 65536"},
      {"fault 133 append=65537", "line 1: append must be 1 to 65536"},
      {"fault * delay=10", "line 1: * takes the faults that change a frame, not delay= or pause="},
      {"fault * pause=10", "line 1: * takes the faults that change a frame, not delay= or pause="},
  };
  // The nan and inf entries are there because comparisons with nan are false: a check written as
  // "refuse if x <= 0" would let nan through, so a range check has to be written to accept only
  // what is proven inside.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseDealerData(c.text, error)) << c.text;
    // rfind with position 0 can match at the very start and nowhere else, so this is a "starts
    // with" test. The expected text may stop short of the full message, as the shortened usage
    // lines do.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
  }
  // The pips at the coder's edges still load, and so do the numbers at the
  // edges of their range.
  for (const char* text : {"instrument 7 FINE pips=4.7e-10", "instrument 7 WIDE pips=2", "fault 4294967295 cut",
                           "fault 0 cut"}) {
    // These sit just inside limits whose far side the table above refuses: pips 4.7e-10 loads and
    // 4.6e-10 does not, 2 loads and 3 does not. Query number 4294967295 is the largest a 32-bit
    // unsigned value holds, and 4294967296 is reported as out of range instead of wrapping to 0,
    // which is itself a valid number.
    std::string error;
    EXPECT_TRUE(ParseDealerData(text, error)) << text << ": " << error;
  }
}

// Lines belong to the same reply when both the number and params= agree. The query line and two
// rows with params=x make one reply of two records, and the row without params= starts a separate
// general reply of one.
TEST(DealerData, TypedRowsBecomeTheRecordsOfTheirQuery) {
  std::string error;
  const auto data = ParseDealerData("query 122 params=x delay=5\n"
                                    "row 122 params=x ID=1 LOTS=2 ACCOUNT=\"a b\"\n"
                                    "row 122 params=x ID=2\n"
                                    "row 122 ID=3\n",
                                    error);
  ASSERT_TRUE(data) << error;
  const dealer::QueryReply* exact = data->FindQuery(122, {"x"});
  ASSERT_TRUE(exact);
  // No count= is given, so the count follows the number of rows.
  EXPECT_EQ(exact->count, 2u);
  EXPECT_EQ(exact->delayMs, 5);  // the query line and the rows make one reply
  ASSERT_EQ(exact->rows.size(), 2u);
  // A row keeps its fields as name and value pairs in the order written: ID is 0, LOTS is 1,
  // ACCOUNT is 2. The quotes are gone from the value, and the space inside it stays.
  EXPECT_EQ(exact->rows[0][2], (std::pair<std::string, std::string>{"ACCOUNT", "a b"}));

  // The bytes read back as the program reads a trades reply.
  CCommand<ctResponse, cmdTransparent> reply;
  // The count and the bytes travel separately in a reply, so both are handed over, and Npp_Table
  // has to find the same two records in them.
  reply.SetRecords(exact->count, exact->bytes.data(), static_cast<std::uint32_t>(exact->bytes.size()));
  const Npp_Table<QueryResponse::TRADES> table(reply);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].LOTS, 2);
  EXPECT_EQ(table[0].ACCOUNT, "a b");
  EXPECT_EQ(table[1].ID, 2);

  const dealer::QueryReply* general = data->FindQuery(122, {});
  ASSERT_TRUE(general);
  EXPECT_EQ(general->count, 1u);
}

// The row and query lines of one reply combine in the file's order, however
// many rows there are: a status or delay keeps the rows, bytes of its own
// (hex=, text=, count=) replace them, and rows after those win again.
TEST(DealerData, RowsAndQueryLinesOfAReplyCombineInTheFilesOrder) {
  std::string error;
  const auto one = ParseDealerData("row 122 ID=1\n", error);
  ASSERT_TRUE(one) << error;
  // The encoded form of a single row, taken from the parser itself, so that the cases below can
  // expect those bytes without spelling out the record layout.
  const std::string oneRow = one->FindQuery(122, {})->bytes;
  std::string many;
  // Enough rows to make the cost of combining them visible: encoding the whole reply anew after
  // each row would mean about 200 million row encodings for these 20000 lines. The ids run from 1
  // upwards, which the check of the last record relies on.
  for (int id = 1; id <= 20000; ++id) many += "row 122 ID=" + std::to_string(id) + "\n";
  struct Case {
    const char* what;
    std::string text;
    std::uint32_t count;
    // The typed rows still held by the reply, which is not the same as its count. After "count=7"
    // the reply announces 7 records but holds no rows, while its bytes remain those of the one
    // row.
    std::size_t rows;
    std::int32_t status;
    std::string bytes;  // empty: the rows' own
  } cases[] = {
      {"rows, then a status", "row 122 ID=1\nrow 122 ID=2\nquery 122 status=5\n", 2, 2, 5, ""},
      {"rows, then a count alone keeps their bytes", "row 122 ID=1\nquery 122 count=7\n", 7, 0, 0, oneRow},
      {"rows, then bytes of its own", "row 122 ID=1\nquery 122 hex=0102\n", 1, 0, 0, "\x01\x02"},
      {"bytes, then rows", "query 122 hex=0102\nrow 122 ID=1\n", 1, 1, 0, oneRow},
      {"twenty thousand rows", many, 20000, 20000, 0, ""},
  };
  for (const Case& c : cases) {
    const auto data = ParseDealerData(c.text, error);
    ASSERT_TRUE(data) << c.what << ": " << error;
    const dealer::QueryReply* reply = data->FindQuery(122, {});
    ASSERT_TRUE(reply) << c.what;
    EXPECT_EQ(reply->count, c.count) << c.what;
    EXPECT_EQ(reply->rows.size(), c.rows) << c.what;
    EXPECT_EQ(reply->status, c.status) << c.what;
    // Cases that name their bytes are compared directly and not decoded, since their count need
    // not fit the bytes: 7 records announced over the bytes of one, or two bytes that are no trade
    // record.
    if (!c.bytes.empty()) {
      EXPECT_EQ(reply->bytes, c.bytes) << c.what;
      continue;
    }
    CCommand<ctResponse, cmdTransparent> wire;
    wire.SetRecords(reply->count, reply->bytes.data(), static_cast<std::uint32_t>(reply->bytes.size()));
    const Npp_Table<QueryResponse::TRADES> table(wire);
    // Must stop the test on a mismatch, because size() - 1 below would wrap around on an empty
    // table. With ids counting from 1, the last record's ID equals the number of rows, so a lost
    // or reordered last row shows.
    ASSERT_EQ(table.size(), c.rows) << c.what;
    EXPECT_EQ(table[table.size() - 1].ID, static_cast<int>(c.rows)) << c.what << ": the last row last";
  }
  EXPECT_FALSE(ParseDealerData(many + "row 122 LOTS=many\n", error));
  // The failing line comes after 20000 good ones, so the number in the error shows that lines are
  // still counted correctly at that length.
  EXPECT_EQ(error.rfind("line 20001: ", 0), 0u) << error;
}

// The typed requests of the data layer run over the session manager.
static_assert(Npp_QueryChannel<SessionManager>);

// LoadDealerData puts the file name before the parser's own message, which is why the errors are
// searched for a piece of text here and not compared from the start.
TEST(DealerData, LoadReadsAFileAndNamesItInErrors) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.path() / "good.dealer", "account 1 2\r\ninstrument 1 EUR/USD\r\n");
  testsupport::WriteFile(dir.path() / "bad.dealer", "account 1 2\nnonsense\n");
  std::string error;
  const auto good = dealer::LoadDealerData(dir.path() / "good.dealer", error);
  ASSERT_TRUE(good) << error;
  EXPECT_EQ(good->accounts.size(), 1u);
  // If the carriage return were not dropped, it would become part of the last word on the line and
  // the name would read "EUR/USD" plus an invisible character.
  EXPECT_EQ(good->instruments.at(0).record.name, "EUR/USD") << "CR LF line ends";
  EXPECT_FALSE(dealer::LoadDealerData(dir.path() / "bad.dealer", error));
  EXPECT_NE(error.find("bad.dealer: line 2: unknown directive"), std::string::npos) << error;
  EXPECT_FALSE(dealer::LoadDealerData(dir.path() / "missing.dealer", error));
  // `error` still held the message about bad.dealer before this call, and that one speaks of an
  // unknown directive, so finding "cannot read" shows the failed load replaced it.
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

// Finds the demo file relative to the test data directory, two levels up and then down into tools,
// so moving either directory breaks the path. It asks for a clean parse with some accounts and
// instruments and nothing about their values, which leaves the demo free to change.
TEST(DealerData, DemoFileOfTheRepositoryLoads) {
  std::string error;
  const auto demo =
      dealer::LoadDealerData(testsupport::DataDir() / ".." / ".." / "tools" / "corvant-dealer" / "demo" / "demo.dealer", error);
  ASSERT_TRUE(demo) << error;
  EXPECT_FALSE(demo->accounts.empty());
  EXPECT_FALSE(demo->instruments.empty());
}
