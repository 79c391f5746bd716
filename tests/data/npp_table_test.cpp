// Typed tables: building one from a reply (and refusing a reply that
// announces more than it holds), the range errors and the table operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/npp_table.h"
#include "data/query_response.h"
#include "data/record_writer.h"
#include "foundation/socket_exception.h"
#include "tests/data/wire_bytes.h"

namespace {

using namespace QueryResponse;
using datatest::QueryReply;
using datatest::WireBytes;

std::vector<int> Ids(const Npp_Table<TICK>& t) {
  std::vector<int> ids;
  for (const TICK& r : t) ids.push_back(r.InstrumentId);
  return ids;
}

Npp_Table<TICK> Ticks(std::initializer_list<int> ids) {
  Npp_Table<TICK> t;
  for (int id : ids) {
    TICK r;
    r.InstrumentId = id;
    t.pushBack(r);
  }
  return t;
}

std::string SysMessagesMessage(const CCommand<>& reply) {
  try {
    Npp_Table<SYS_MESSAGES> table(reply);
    return "no error";
  } catch (const SOCKETSERVER::CException& e) {
    return e.GetMessage();
  }
}

TEST(TableFromReply, CountAndBlock) {
  const WireBytes one = WireBytes().I32(1).F64(40000).Text("a");
  const WireBytes two = WireBytes().Append(one).I32(2).F64(40001).Text("b");

  // A block and count 0: an empty table; count 5 and no block: an empty
  // table too. Bytes after the last record counted are ignored.
  EXPECT_EQ(Npp_Table<SYS_MESSAGES>(*QueryReply(0, two)).size(), 0u);
  EXPECT_EQ(Npp_Table<SYS_MESSAGES>(*QueryReply(5, WireBytes())).size(), 0u);
  const Npp_Table<SYS_MESSAGES> first(*QueryReply(1, two));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].contents, "a");
  EXPECT_EQ(Npp_Table<SYS_MESSAGES>(*QueryReply(2, WireBytes().Append(two).I32(0x5A5A5A5A))).size(), 2u);
  const Npp_Table<SYS_MESSAGES> both(*QueryReply(2, two));
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1].contents, "b");

  // One and a half records for a count of 2: the second read fails.
  EXPECT_EQ(SysMessagesMessage(*QueryReply(2, two.Prefix(one.size() + 6))), "Not enough data in buffer");
  // A count no block could hold is refused before anything is read or
  // allocated (a loop of four billion reads would otherwise begin).
  EXPECT_EQ(SysMessagesMessage(*QueryReply(0xFFFFFFFFu, two)), "Not enough data in buffer");
  EXPECT_THROW(Npp_Table<EmptyRecord>(*QueryReply(0xFFFFFFFFu, WireBytes().I32(0))), SOCKETSERVER::CException);
  // A record without fields reads nothing; the server writes a byte for
  // each, so a count above the block's bytes is one no server wrote.
  EXPECT_EQ(Npp_Table<EmptyRecord>(*QueryReply(3, WireBytes().I32(0))).size(), 3u);
  EXPECT_EQ(Npp_Table<EmptyRecord>(*QueryReply(4, WireBytes().I32(0))).size(), 4u);
  EXPECT_THROW(Npp_Table<EmptyRecord>(*QueryReply(5, WireBytes().I32(0))), SOCKETSERVER::CException);

  // Single values: eight bytes each.
  const Npp_Table<QUOTE_CONFIRM> confirm(*QueryReply(1, WireBytes().F64(1.0)));
  ASSERT_EQ(confirm.size(), 1u);
  EXPECT_EQ(confirm[0].Value, 1.0);

  // A reply of another kind is refused with the reason.
  CCommand<ctResponse, cmdSysEvents> events;
  EXPECT_EQ(SysMessagesMessage(events), "CCommand<ctResponse, cmdSysEvents> cannot be read as numbered-query records");
  EXPECT_THROW(Npp_Table<BAR>(*QueryReply(0, WireBytes())), SOCKETSERVER::CException);
}

TEST(TableFromReply, ChartBarsNeedTheirBytes) {
  CCommand<ctResponse, cmdChart> chart;
  ShortBarRecord bars[2] = {{40000, 12345, 1, 2, 3, 4}, {40001, 5, 6, 7, 8, 9}};
  std::vector<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(bars), reinterpret_cast<std::uint8_t*>(bars) + 36);
  chart.SetBytes(bytes);
  chart.Words() = {0, 0, 10000, 0, 2};
  const Npp_Table<BAR> table(chart);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_DOUBLE_EQ(table[0].Open, 1.2345);
  EXPECT_EQ(table[1].Vol, 9);

  // The same bytes read as long bars, or with a count of 3: not enough.
  chart.Words() = {0, 0, 10000, 1, 2};
  EXPECT_THROW(Npp_Table<BAR>{chart}, SOCKETSERVER::CException);
  chart.Words() = {0, 0, 10000, 0, 3};
  EXPECT_THROW(Npp_Table<BAR>{chart}, SOCKETSERVER::CException);
  chart.Words() = {0, 0, 0, 0, 2};  // a divisor of 0 gives empty bars, not a fault
  EXPECT_EQ(Npp_Table<BAR>(chart)[0].Open, 0.0);
}

TEST(TableFromReply, RepliesOfTheirOwnKind) {
  CCommand<ctResponse, cmdOrder> order;
  order.GetRecord() = {5, 1.5, -2};
  EXPECT_EQ(Npp_Table<ORDER_STATUS>(order)[0].Status, -2);

  CCommand<ctResponse, cmdQuote> quote;
  quote.GetRecord() = {6, 1.1, 1.2, 3};
  EXPECT_EQ(Npp_Table<QUOTE_STATUS>(quote)[0].Ask, 1.2);

  CCommand<ctResponse, cmdGetUserProfile> profile;
  profile.SetValue("1;2;3");
  EXPECT_EQ(Npp_Table<USER_PROFILE_VALUE>(profile)[0].Value, "1;2;3");

  CCommand<ctResponse, cmdGetRate> rate;
  rate.ShortTicks().push_back({4, 40000, 100, 1});
  EXPECT_EQ(Npp_Table<TICK>(rate)[0].InstrumentId, 4);
  EXPECT_THROW(Npp_Table<TICK>{profile}, SOCKETSERVER::CException);
}

TEST(TableAccess, RangeErrors) {
  Npp_Table<TICK> table = Ticks({1, 2, 3});
  try {
    table.at(table.size());
    FAIL();
  } catch (const Npp_Table<TICK>::Error_OutOfBounds& e) {
    EXPECT_EQ(e.index, 3u);
  }
  try {
    table[-1];
    FAIL();
  } catch (const Npp_Table<TICK>::Error_OutOfBounds& e) {
    EXPECT_EQ(e.index, 4294967295u);
  }
  EXPECT_EQ(table.lastIndex(), 2u);
  EXPECT_EQ(table.back().InstrumentId, 3);

  Npp_Table<TICK> empty;
  try {
    empty.front();
    FAIL();
  } catch (const Npp_Table<TICK>::Error_OutOfBounds& e) {
    EXPECT_EQ(e.index, 0u);
  }
  EXPECT_THROW(empty.back(), Npp_Table<TICK>::Error_EmptyTable);
  EXPECT_THROW(empty.lastIndex(), Npp_Table<TICK>::Error_EmptyTable);
  EXPECT_THROW(empty.takeBack(), Npp_Table<TICK>::Error_EmptyTable);
}

TEST(TableAccess, AppendPrependReverseTake) {
  const Npp_Table<TICK> ab = Ticks({1, 2});
  Npp_Table<TICK> c = Ticks({3});
  c.prependAll(ab);
  EXPECT_EQ(Ids(c), (std::vector<int>{1, 2, 3}));
  Npp_Table<TICK> c2 = Ticks({3});
  c2.appendAll(ab);
  EXPECT_EQ(Ids(c2), (std::vector<int>{3, 1, 2}));
  c2.appendAll(c2);  // itself: each record once more, not forever
  EXPECT_EQ(Ids(c2), (std::vector<int>{3, 1, 2, 3, 1, 2}));

  c.reverse();
  EXPECT_EQ(Ids(c), (std::vector<int>{3, 2, 1}));
  Npp_Table<TICK> one = Ticks({7});
  one.reverse();
  EXPECT_EQ(Ids(one), (std::vector<int>{7}));

  EXPECT_EQ(c.takeBack().InstrumentId, 1);
  EXPECT_EQ(Ids(c), (std::vector<int>{3, 2}));
  c.pushFront(one[0]);
  EXPECT_EQ(Ids(c), (std::vector<int>{7, 3, 2}));
  c.clear();
  EXPECT_TRUE(c.empty());
  c.pushBack(one[0]);
  EXPECT_EQ(c.size(), 1u);
}

TEST(TableAccess, InstrumentOrderAndLookup) {
  Npp_Table<TICK> t = Ticks({12, 3, 7});
  t.sortByInstrument();
  EXPECT_EQ(Ids(t), (std::vector<int>{3, 7, 12}));

  Npp_Table<TICK> dup = Ticks({5, 4, 5});
  dup[0].Bid = 1;
  dup[2].Bid = 2;
  std::uint32_t index = 99;
  ASSERT_TRUE(dup.findInstrument(5, index));
  EXPECT_EQ(index, 0u);  // the first from the front
  EXPECT_FALSE(dup.findInstrument(6, index));
  EXPECT_EQ(index, 0u);
  dup.sortByInstrument();
  EXPECT_EQ(Ids(dup), (std::vector<int>{4, 5, 5}));
  EXPECT_EQ(dup[1].Bid, 2.0);  // equal ids move past each other
}

TEST(TableHolder, HasRecords) {
  Npp_TableHolder<TICK> none;
  EXPECT_FALSE(none.hasRecords());
  Npp_TableHolder<TICK> empty(new Npp_Table<TICK>);
  EXPECT_FALSE(empty.hasRecords());
  Npp_TableHolder<TICK> full(new Npp_Table<TICK>(Ticks({1})));
  EXPECT_TRUE(full.hasRecords());
  Npp_TableHolder<TICK> moved(std::move(full));
  EXPECT_TRUE(moved.hasRecords());
  EXPECT_FALSE(full.hasRecords());
  moved.Reset();
  EXPECT_FALSE(moved.hasRecords());
}

}  // namespace
