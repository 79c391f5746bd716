// The record readers on bytes built by hand, their dumps, and the server's
// writers read back by them.
#include <gtest/gtest.h>

#include <cstring>

#include "data/query_response.h"
#include "data/record_fields.h"
#include "data/record_kinds.h"
#include "data/record_writer.h"
#include "foundation/socket_exception.h"
#include "platform/text/text.h"
#include "tests/data/sample_records.h"
#include "tests/data/wire_bytes.h"

namespace {

using namespace QueryResponse;
using datatest::QueryReply;
using datatest::WireBytes;
using platform::text::ToCp1251;

// Checks the records in both directions. Hand-built bytes are wrapped in a reply with a record
// count and read through a record kind's dump or a typed table, while packed structs go straight
// to the record constructors. The writer tests start from records or field texts, produce a reply
// and read it back with the same readers, so the two sides must agree on order, width and
// rounding. The pip size lookup is shared by the whole process, so a test that installs one sets
// it back to null. These two dates differ so that swapped time fields show up.
const double kJan5 = OleDateTime(2009, 1, 5, 14, 3, 7).GetDays();
const double kFeb1 = OleDateTime(2009, 2, 1, 0, 0, 0).GetDays();

// Gives the text only when the reply held exactly one record. Otherwise it returns the count,
// which matches no expected dump and shows in the failure what went wrong.
std::string DumpOf(const char* kind, const CCommand<>& reply) {
  const auto lines = FindRecordKind(kind)->dumpReply(reply);
  return lines.size() == 1 ? lines[0] : "(" + std::to_string(lines.size()) + " records)";
}

struct StreamCase {
  const char* kind;
  WireBytes bytes;
  const char* dump;
};

// Each field gets a value of its own, so a reader that swaps two fields or
// reads one with the wrong width shows in the dump.
TEST(RecordReaders, StreamRecordsReadInWireOrderAndDumpInTheirFormat) {
  // The wire carries Windows-1251 bytes while the expected dump holds the text as written in this
  // source, so the comparison also covers the conversion.
  const std::string account = ToCp1251("Счёт-7");
  // The dumps differ in number format and separators from kind to kind, and the expected texts fix
  // both. SETTLED shows money with two decimals, so 0.255 reads 0.26 and 99.999 reads 100.00,
  // while TRADES prints four.
  const StreamCase cases[] = {
      {"TRADES",
       WireBytes().I32(101).F64(1.2345).I32(2).F64(kJan5).I32(1).Text(account).F64(-12.5).I32(3).F64(1.2222).I32(4)
           .F64(0.75).F64(1.5).Text("stop <1>").F64(1.3).F64(1.1).F64(20).F64(kFeb1).I32(9).F64(1.25).F64(1.26),
       "ID = 101,\t CLOSERATE = 1.2345,\t STATUS = 2,\t OPENTIME = 2009-01-05 14:03:07,\t SIDE = 1,\t "
       "ACCOUNT = Счёт-7,\t PL = -12.5000,\t INSTRUMENT = 3,\t OPENRATE = 1.2222,\t LOTS = 4,\t INTEREST = 0.7500,\t "
       "COMM = 1.5000,\t REASON = stop <1>,\t LIMIT = 1.3000,\t STOP = 1.1000,\t TRAIL = 20.0000,\t "
       "EXPIRE = 2009-02-01 00:00:00,\t GID = 9,\t PEAK = 1.2500,\t ACTRATE = 1.2600"},
      {"SETTLED",
       WireBytes().I32(7).Text("A1").Text("BUY").I32(2).I32(5).F64(1.1).F64(1.2).F64(kJan5).F64(kFeb1).F64(0.255)
           .F64(3).I32(70).I32(71).F64(99.999).Text("tp"),
       "Id = 7,\t Account = A1,\t Buysell = BUY,\t Lots = 2,\t Instrument = 5,\t Openrate = 1.1000,\t "
       "Closerate = 1.2000,\t Opentime = 2009-01-05 14:03:07,\t Closetime = 2009-02-01 00:00:00,\t "
       "Interest = 0.26,\t Comm = 3.00,\t Openorderid = 70,\t Closeorderid = 71,\t Pl = 100.00,\t Reason = tp"},
      {"GTC",
       WireBytes().I32(8).Text("A2").I32(0).I32(3).I32(6).F64(1.5).F64(1.4).F64(1.6).F64(kJan5).Text("r").Text("open")
           .F64(kFeb1).I32(5).I32(11).F64(1.55).F64(1.56),
       "Id = 8,\t ACCOUNT = A2\t ,\t SIDE = 0,\t LOTS = 3,\t INSTRUMENT = 6,\t PRICE = 1.5000,\t STOP = 1.4000,\t "
       "LIMIT = 1.6000,\t TIME = 2009-01-05 14:03:07\t ,\t REASON = r\t ,\t STATUS = open\t ,\t "
       "EXPIRE = 2009-02-01 00:00:00\t ,\t TRAIL = 5,\t GID = 11,\t PEAK = 1.5500,\t ACTRATE = 1.5600"},
      {"ACCOUNT_STATE",
       WireBytes().F64(1).F64(2).F64(3).F64(4).F64(5).F64(6).F64(7).F64(8).F64(9).F64(10).Text("ACC").F64(11).F64(12)
           .F64(13).F64(14).F64(15).F64(16),
       "begbalance = 1.00, \r\n deposit = 2.00, \r\n withdraw = 3.00, \r\n currbalance = 4.00, \r\n pl = 5.00, \r\n "
       "revalue = 6.00, \r\n equity = 7.00, \r\n usedmargin = 8.00, \r\n usablemargin = 9.00, \r\n "
       "interest = 10.00, \r\n ACCOUNT = ACC, \r\n comm = 11.00, \r\n selffunds = 12.00, \r\n clubfunds = 13.00, "
       "\r\n clubret = 14.00, \r\n debt = 15.00, \r\n prize = 16.00  \r\n"},
      {"HISTORY",
       WireBytes().I32(1).I32(2).F64(kFeb1).I32(3).I32(4).F64(1.01).F64(kJan5).I32(5).I32(6).Text("S").F64(1.02)
           .I32(7).I32(8).F64(1.03).F64(1.04).F64(kJan5).Text("LMT").F64(1.05).Text("AC").I32(9).Text("done")
           .Text("why").F64(1.06),
       "TRAIL = 1,\tGID = 2,\tEXPIRE = 2009-02-01 00:00:00,\tNTYPE = 3,\tNSTATUS = 4,\tCLIENTRATE = 1.0100,\t"
       "CANCELTIME = 2009-01-05 14:03:07,\tID = 5,\tUSERID = 6,\tBUYSELL = S,\tPRICE = 1.0200,\tLOTS = 7,\t"
       "INSTRUMENT = 8,\tSTOP = 1.0300,\tLIMIT = 1.0400,\tTIME = 2009-01-05 14:03:07,\tTYPE = LMT,\t"
       "MARKETRATE = 1.0500,\tACCOUNT = AC,\tTRADEID = 9,\tSTATUS = done,\tREASON = why,\tACTRATE = 1.0600,\t"},
      {"REG_DEMOACC", WireBytes().I32(501).Text("demo501").I32(2),
       "\t\t\t \r\n account = demo501, \t\t\t \r\n userid = 501, \t\t\t \r\n rights = 2, \t\t\t "},
      {"NEWS_HEADLINES", WireBytes().I32(12).Text(ToCp1251("Курс растёт")).I32(1).F64(kJan5),
       "Id = 12 \t Hd = Курс растёт \t St = 1 \t Date = 2009-01-05 14:03:07 "},
      {"NEWS_BODY", WireBytes().I32(3).I32(12).Text("line"), "Id = 3 \t HdId = 12 \t Body = line "},
      {"SYS_MESSAGES", WireBytes().I32(4).F64(kJan5).Text("hello"),
       "id = 4,\t time = 2009-01-05 14:03:07,\t contents = hello"},
      {"DEPOSIT", WireBytes().I32(-3), "Status = -3"},
      {"ResultRecord", WireBytes().F64(2.5), "RES = 2.500000"},
      {"DAILY_HILO", WireBytes().I32(3).F64(1.31).F64(1.29), "InstrumentId = 3,\t High = 1.310000,\t Low = 1.290000"},
      {"TRADEID4ORDERID", WireBytes().I32(55).I32(66), "OrderId = 55,\t TradeId = 66"},
      {"CHAT_ROOM_LIST", WireBytes().I32(9).Text("lobby").F64(kJan5).Text("boss"),
       "room = 9,\t name = lobby,\t created = 2009-01-05 14:03:07,\t owner = boss"},
      {"GTC_CHANGE", WireBytes().F64(-2), "-2.000000"},
  };
  for (const StreamCase& c : cases) {
    EXPECT_EQ(DumpOf(c.kind, *QueryReply(1, c.bytes)), c.dump) << c.kind;
    // One byte short of the record: the reader runs out instead of guessing.
    EXPECT_THROW(FindRecordKind(c.kind)->dumpReply(*QueryReply(1, c.bytes.Prefix(c.bytes.size() - 1))),
                 SOCKETSERVER::CException)
        << c.kind;
  }
}

TEST(RecordReaders, GetUserInfoReadsItsTwentyNineFields) {
  // Built in wire order: 16 fields up to the number 3, then twelve texts and a closing date, which
  // makes 29.
  WireBytes bytes;
  bytes.I32(17);
  for (const char* t : {"n", "e@x", "Ivan", "Petrov", "S"}) bytes.Text(t);
  bytes.I32(2).Text("OOO").F64(kFeb1).Text("45").Text("123").Text("who").F64(kJan5).I32(1).Text("RU").I32(3);
  for (const char* t : {"bank", "bik", "ls", "ks", "inn", "rcpt", "101000", "street", "city", "area", "pc", "+7"})
    bytes.Text(t);
  bytes.F64(kJan5);
  // The record is read straight from a buffer instead of through a reply, so the test can ask
  // afterwards how many bytes are left.
  CIOBufferHolder buffer(new CIOBuffer);
  buffer->AddData(bytes.str().data(), static_cast<std::uint32_t>(bytes.size()));
  const GET_USER_INFO info(*buffer);
  // A skipped field, or one read too narrow, would leave bytes behind.
  EXPECT_EQ(buffer->GetRemaining(), 0u);
  // Samples from the start, middle and end of the record. A slip in the order shifts what follows
  // it, so "+7" arriving in aphone also vouches for the texts before it.
  EXPECT_EQ(info.id, 17);
  EXPECT_EQ(info.mname, "S");
  EXPECT_EQ(info.orgtype, 2);
  EXPECT_EQ(info.paspwhen.GetDays(), kJan5);
  EXPECT_EQ(info.kassa, 3);
  EXPECT_EQ(info.bpoluch, "rcpt");
  EXPECT_EQ(info.aphone, "+7");
  // rfind with position 0 matches only at the very start, so this is a test for a prefix.
  EXPECT_EQ(info.dump().rfind(",id = 17,\r\n name = n\t,\r\n email = e@x\t,\r\n fname = Ivan\t,", 0), 0u);
  // The separators are uneven and must stay so: bpoluch ends in a plain comma, pindex in a tab and
  // a comma.
  EXPECT_NE(info.dump().find("\r\n bpoluch = rcpt,\r\n pindex = 101000\t,"), std::string::npos);
}

TEST(RecordReaders, ChatRecordsReadWireOrderIntoMemoryOrder) {
  // Two messages back to back: the eight bytes after each text are dropped,
  // so the second message starts where it should.
  const auto message = [](int id, const char* text) {
    // The closing double stands for the eight bytes that the reader drops. It is not zero, so it
    // would be noticed if it leaked into the next message.
    return WireBytes().I32(1).Text("nick").Text("FF8000").I32(id).F64(kJan5).I32(3).I32(4).Text(text).F64(123.0);
  };
  const auto reply = QueryReply(2, WireBytes().Append(message(10, "lobby")).Append(message(11, "hi")));
  const Npp_Table<CHAT_MESSAGE> messages(*reply);
  ASSERT_EQ(messages.size(), 2u);
  // The text has red first, while a COLORREF keeps red in its lowest byte: FF, 80, 00 becomes
  // 0x0080FF.
  EXPECT_EQ(messages[0].colour, 0x0080FFu);
  EXPECT_EQ(messages[0].b, 10);
  EXPECT_EQ(messages[0].kind, 3);
  EXPECT_EQ(messages[0].c, 4);
  EXPECT_EQ(messages[0].message, "lobby");
  EXPECT_EQ(messages[1].b, 11);
  EXPECT_EQ(messages[1].message, "hi");
  // Seven of the eight dropped bytes are not enough.
  const WireBytes cut = message(10, "x");
  EXPECT_THROW(Npp_Table<CHAT_MESSAGE>(*QueryReply(1, cut.Prefix(cut.size() - 1))), SOCKETSERVER::CException);

  // The colour text sits between the numbers 5 and 6 on the wire. Checking the members on both
  // sides of it shows that reading the text did not shift the numbers.
  const Npp_Table<CHAT_USER_INFO> info(*QueryReply(
      1, WireBytes().I32(1).Text("me").I32(2).I32(3).I32(4).I32(5).Text("0000ff").I32(6).I32(7).I32(8).I32(9).F64(kJan5)));
  EXPECT_EQ(info[0].colour, 0xFF0000u);
  EXPECT_EQ(info[0].nick, "me");
  EXPECT_EQ(info[0].e, 5);
  EXPECT_EQ(info[0].f, 6);
  EXPECT_EQ(info[0].i, 9);

  const Npp_Table<CHAT_LOGGEDON> allowed(*QueryReply(1, WireBytes().I32(77).I32(0)));
  const Npp_Table<CHAT_LOGGEDON> banned(*QueryReply(1, WireBytes().I32(77).I32(1)));
  EXPECT_EQ(allowed[0].userid, 77);
  EXPECT_EQ(allowed[0].banned, 0);
  // Only zero or not zero is checked, so the exact value kept for a ban is left open.
  EXPECT_NE(banned[0].banned, 0);
}

TEST(RecordReaders, ColourTexts) {
  const struct {
    const char* text;
    COLORREF colour;
  } cases[] = {
      {"FF8000", 0x0080FF},   {"ff80", 0x0080FF},     {"", 0},
      {"FF8000AB", 0x0080FF}, {"102030", 0x302010},   {"0G0z0-", 0},
      {"aBcDeF", 0xEFCDAB},   {"F", 0x0000F0},
  };
  // Digits fill red, green and blue from the left and missing ones count as 0, so "F" is red 0xF0
  // and "ff80" has no blue. Digits after the sixth are ignored, and a character that is not a hex
  // digit counts as 0.
  for (const auto& c : cases) EXPECT_EQ(detail::ColourFromText(c.text), c.colour) << c.text;
  // The way back swaps the bytes again and writes six capital digits.
  EXPECT_EQ(detail::ColourToText(0x0080FF), "FF8000");
}

TEST(RecordReaders, TicksFromBothPackedForms) {
  // Prices are whole points, and the last number is the spread: the bid is 1000 * 0.0001 = 0.1 and
  // the ask (1000 + 3) * 0.0001 = 0.1003.
  ShortTickRecord s{7, kJan5, 1000, 3};
  const TICK shortTick(&s, 0.0001);
  EXPECT_EQ(shortTick.InstrumentId, 7);
  EXPECT_NEAR(shortTick.Bid, 0.1, 1e-12);
  EXPECT_NEAR(shortTick.Ask, 0.1003, 1e-12);
  EXPECT_EQ(shortTick.Time.GetDays(), kJan5);
  EXPECT_EQ(shortTick.dump(), "InstrumentId=7  Ask=0.100300 Bid=0.100000 Time= 2009-01-05 14:03:07");

  // The ask's points are summed in 32 bits.
  LongTickRecord l{9, kJan5, 0xFFFFFFFFu, 2};
  // 4294967295 + 2 wraps round to 1, and with a pip size of 1.0 that gives an ask of 1.0. A sum in
  // 64 bits would fail here.
  EXPECT_NEAR(TICK(&l, 1.0).Ask, 1.0, 1e-9);

  // The pip size comes from the instrument list's lookup.
  SetPipSizeLookup([](int id) { return id == 9 ? 0.01 : 0.0; });
  l.bidPoints = 12345;
  EXPECT_NEAR(TICK(&l).Bid, 123.45, 1e-9);
  EXPECT_EQ(TICK(&s).Bid, 0.0);
  SetPipSizeLookup(nullptr);

  // A null record gives an empty tick instead of a crash. The cast picks the short form, since a
  // bare nullptr would fit both pointer constructors.
  const TICK none(static_cast<const ShortTickRecord*>(nullptr), 0.0001);
  EXPECT_EQ(none.InstrumentId, 0);
  EXPECT_EQ(none.Bid, 0.0);
}

TEST(RecordReaders, BarsFromBothPackedForms) {
  // The packed order is open, close, high, low, not the usual open, high, low, close. Four
  // different prices make a mix-up visible.
  const ShortBarRecord s{kJan5, 12345, 12350, 12400, 12300, 77};
  const BAR bar(&s, 10000.0);
  EXPECT_DOUBLE_EQ(bar.Open, 1.2345);
  EXPECT_DOUBLE_EQ(bar.Close, 1.235);
  EXPECT_DOUBLE_EQ(bar.Hi, 1.24);
  EXPECT_DOUBLE_EQ(bar.Lo, 1.23);
  EXPECT_EQ(bar.Vol, 77);
  // The dump has only two decimals, so a close of 1.235 prints as 1.24. Precise checks belong on
  // the members, as above.
  EXPECT_EQ(bar.dump(), "Time - 2009-01-05 14:03:07; Open=1.23; Close=1.24; Hi=1.24; Lo=1.23; Vol=77");

  // A divisor of 0 leaves the whole bar empty, time and volume included, rather than dividing by
  // zero.
  const BAR empty(&s, 0.0);
  EXPECT_EQ(empty.Open, 0.0);
  EXPECT_EQ(empty.Vol, 0);
  EXPECT_EQ(empty.Time.GetDays(), 0.0);

  // 4000000000 is more than a signed 32-bit number can hold; divided by 10000 it must give 400000.
  const LongBarRecord l{kJan5, 4000000000u, 1, 2, 3, 4};
  EXPECT_DOUBLE_EQ(BAR(&l, 10000.0).Open, 400000.0);  // unsigned, not negative
}

TEST(RecordReaders, OrderQuoteEventAndInstrumentRecords) {
  const OrderStatusRecord o{42, 1.2345, -1};
  const ORDER_STATUS status(&o);
  EXPECT_EQ(status.Status, -1);  // the 16-bit 0xFFFF, sign-extended
  EXPECT_EQ(status.OrderId, 42);

  const SysEventRecord e{1, 2, 21, kJan5, 9};
  EXPECT_EQ(SYS_EVENT(&e).dump(), "Event Id=1  Account=2 eventid=21 Time= 2009-01-05 14:03:07 refid=9");

  // Zeroed first, so the fields not set below appear as 0 in the expected dump.
  InstrumentWireRecord w{};
  w.instrumentId = 3;
  // A name may fill all 20 bytes, so the reader has to stop at the width of the field and not look
  // for a terminator.
  std::memset(w.name, 'A', sizeof w.name);  // no NUL inside the field
  w.pips = 0.0001;
  w.plInv = 1;
  w.isFourByteRate = 1;
  const INSTRUMENTS instrument(&w);
  EXPECT_EQ(instrument.NAME, std::string(20, 'A'));
  EXPECT_EQ(instrument.dump(),
            "INSTRUMENT_ID = 3,\tNAME = AAAAAAAAAAAAAAAAAAAA,\tPIPS = 0.000100,\tIMM = 0,\tINTEREST = 0.000000,\t"
            "PLID = 0,\tMARGIN = 0.000000,\tCOMM = 0,\tPLINV = 1,\tIS_FOURBYTE_RATE = 1");
  // Seven characters take seven bytes in Windows-1251, and the eighth byte copied is the NUL. It
  // has to hide the A's still standing behind it.
  std::memcpy(w.name, ToCp1251("EUR/ЮАР").c_str(), 8);
  EXPECT_EQ(INSTRUMENTS(&w).NAME, "EUR/ЮАР");
}

TEST(RecordReaders, TextCutShortRaisesTheBufferError) {
  // Two TRADES records, the second ending in the middle of REASON (the
  // first one's long reason makes the block big enough for two records).
  const auto head = [] {
    // The fields of a TRADES record up to the one before REASON. Tail below holds those after it,
    // so the test can choose the text between them.
    return WireBytes().I32(1).F64(1).I32(2).F64(kJan5).I32(1).Text("A").F64(0).I32(3).F64(1).I32(1).F64(0).F64(0);
  };
  const auto tail = WireBytes().F64(1).F64(1).F64(0).F64(kFeb1).I32(1).F64(0).F64(0);
  const WireBytes first = head().Text(std::string(200, 'r')).Append(tail);
  // Raw adds the seven characters without an end mark, so the text runs into the end of the block.
  const WireBytes bytes = WireBytes().Append(first).Append(head()).Raw("stop lo", 7);
  try {
    Npp_Table<TRADES> table(*QueryReply(2, bytes));
    FAIL() << "a cut text was read";
  } catch (const SOCKETSERVER::CException& e) {
    // The exact message is compared, because other read failures throw the same exception type.
    EXPECT_EQ(e.GetMessage(), "String greater than buffer. Not enough data in buffer");
  }
  // A control: the long first record is valid by itself, so the failure above comes from the
  // second.
  EXPECT_EQ(Npp_Table<TRADES>(*QueryReply(1, first)).size(), 1u);
  // Counted alone, the first record is read and the cut one's bytes left.
  EXPECT_EQ(Npp_Table<TRADES>(*QueryReply(1, bytes)).size(), 1u);
}

// Every field with a value of its own, written by the server side and read
// back by the terminal side.
template <class T>
void ExpectWireRoundTrip() {
  const T record = datatest::SampleRecord<T>(1);
  CIOBufferHolder buffer(new CIOBuffer);
  ASSERT_TRUE(record.write(*buffer));
  // The smallest size a type claims must not exceed what a real record takes up, or it would be no
  // lower bound.
  EXPECT_GE(buffer->GetUsed(), T::minWireSize());
  const T back(*buffer);
  EXPECT_EQ(buffer->GetRemaining(), 0u);
  // Comparing through the field list needs no equality operator on the records. It also means that
  // a member left out of fields() is not compared.
  EXPECT_EQ(detail::DumpFields<T>(back, T::fields()), detail::DumpFields<T>(record, T::fields()));
}

TEST(RecordWriters, EveryStreamRecordReadsBackWhatTheServerWrote) {
  // The list is kept by hand: a new stream record is covered only once it has a line here and a
  // sample to go with it.
  ExpectWireRoundTrip<TRADES>();
  ExpectWireRoundTrip<SETTLED>();
  ExpectWireRoundTrip<GTC>();
  ExpectWireRoundTrip<ACCOUNT_STATE>();
  ExpectWireRoundTrip<HISTORY>();
  ExpectWireRoundTrip<POSITION_REVIEW>();
  ExpectWireRoundTrip<DAILY_HILO>();
  ExpectWireRoundTrip<SYS_TIME>();
  ExpectWireRoundTrip<TRADEID4ORDERID>();
  ExpectWireRoundTrip<GET_USER_INFO>();
  ExpectWireRoundTrip<DEPOSIT>();
  ExpectWireRoundTrip<WITHDRAW>();
  ExpectWireRoundTrip<REG_REALACC_RU>();
  ExpectWireRoundTrip<REG_DEMOACC>();
  ExpectWireRoundTrip<NEWS_HEADLINES>();
  ExpectWireRoundTrip<NEWS_BODY>();
  ExpectWireRoundTrip<SYS_MESSAGES>();
  ExpectWireRoundTrip<CHAT_USER_INFO>();
  ExpectWireRoundTrip<CHAT_MESSAGE>();
  ExpectWireRoundTrip<CHAT_USER>();
  ExpectWireRoundTrip<CHAT_LOGGEDON>();
  ExpectWireRoundTrip<CHAT_ROOM_LIST>();
  ExpectWireRoundTrip<ResultRecord>();
}

TEST(RecordWriters, FieldTextsBecomeANumberedQueryReply) {
  const Npp_RecordKind* kind = FindRecordKind("NEWS_HEADLINES");
  CCommand<ctResponse, cmdTransparent> reply;
  std::string error;
  // Fields are given by name and may be left out. The second record sets only Id, so the rest must
  // come back as defaults.
  ASSERT_TRUE(kind->writeQueryResult({{{"Id", "5"}, {"Hd", "Рост"}, {"Date", "2009-01-05 14:03:07"}}, {{"Id", "6"}}},
                                     reply, error))
      << error;
  // Defaults are 0 for numbers, an empty text, and day zero of OLE dates, which prints as
  // 1899-12-30.
  EXPECT_EQ(kind->dumpReply(reply), (std::vector<std::string>{
                                        "Id = 5 \t Hd = Рост \t St = 0 \t Date = 2009-01-05 14:03:07 ",
                                        "Id = 6 \t Hd =  \t St = 0 \t Date = 1899-12-30 00:00:00 ",
                                    }));

  // One fault in each row: an unknown name, a fraction for a whole number, a number too big for 32
  // bits, a day that does not exist, another date format, a decimal comma, and a name that
  // ORDER_CONFIRM does not have.
  const struct {
    const char* kind;
    Npp_FieldValues fields;
  } bad[] = {
      {"NEWS_HEADLINES", {{"Nope", "1"}}},
      {"NEWS_HEADLINES", {{"Id", "1.5"}}},
      {"NEWS_HEADLINES", {{"Id", "99999999999"}}},
      {"NEWS_HEADLINES", {{"Date", "2009-02-30 00:00:00"}}},
      {"NEWS_HEADLINES", {{"Date", "5.1.2009"}}},
      {"DAILY_HILO", {{"High", "1,5"}}},
      {"ORDER_CONFIRM", {{"Result", "1"}}},
  };
  for (const auto& b : bad) {
    CCommand<ctResponse, cmdTransparent> untouched;
    EXPECT_FALSE(FindRecordKind(b.kind)->writeQueryResult({b.fields}, untouched, error)) << b.fields[0].second;
    // A refused write must leave the reply empty, not holding half a record.
    EXPECT_EQ(untouched.GetByteLength(), 0u);
  }

  CCommand<ctResponse, cmdTransparent> confirm;
  ASSERT_TRUE(FindRecordKind("ORDER_CONFIRM")->writeQueryResult({{{"Value", "1"}}}, confirm, error));
  const Npp_Table<ORDER_CONFIRM> table(confirm);
  EXPECT_EQ(table[0].Value, 1.0);
  // The pointer is null for such kinds, so a caller has to test it before calling.
  EXPECT_EQ(FindRecordKind("BAR")->writeQueryResult, nullptr);  // packed records have replies of their own

  // Records without fields still reach the terminal one by one.
  CCommand<ctResponse, cmdTransparent> passwords;
  // Three empty sets of fields must give three records. They have no fields to tell them apart, so
  // the number has to come from the record count.
  ASSERT_TRUE(FindRecordKind("EmptyRecord")->writeQueryResult({{}, {}, {}}, passwords, error));
  EXPECT_EQ(Npp_Table<EmptyRecord>(passwords).size(), 3u);
}

TEST(RecordWriters, ChartRepliesInBothWidths) {
  Npp_Table<BAR> bars;
  BAR a;
  a.Time = OleDateTime(kJan5);
  a.Open = 1.2345;
  a.Close = 1.23456;  // rounds to the divisor's grain
  a.Hi = 1.3;
  a.Lo = 1.2;
  // The largest volume that 16 bits can hold; it must survive in both widths.
  a.Vol = 65535;
  bars.pushBack(a);
  bars.pushBack(BAR());

  for (const bool longBars : {false, true}) {
    CCommand<ctResponse, cmdChart> reply;
    ASSERT_TRUE(WriteChartReply(bars, 10000, longBars, reply));
    // Two bars of 26 or 18 bytes: 8 for the time, four prices of 4 or 2 bytes each, and 2 for the
    // volume.
    EXPECT_EQ(reply.GetByteLength(), longBars ? 52u : 36u);
    const Npp_Table<BAR> back(reply);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_DOUBLE_EQ(back[0].Open, 1.2345);
    // 1.23456 * 10000 = 12345.6 is rounded to 12346 and not cut to 12345.
    EXPECT_DOUBLE_EQ(back[0].Close, 1.2346);
    EXPECT_EQ(back[0].Vol, 65535);
    EXPECT_EQ(back[0].Time.GetDays(), kJan5);
  }

  CCommand<ctResponse, cmdChart> untouched;
  a.Hi = 7.0;  // 70000 does not fit 16 bits
  Npp_Table<BAR> wide;
  wide.pushBack(a);
  // The writer does not change to the long form by itself. The caller chooses the width and gets
  // false when a price does not fit.
  EXPECT_FALSE(WriteChartReply(wide, 10000, false, untouched));
  EXPECT_TRUE(WriteChartReply(wide, 10000, true, untouched));
  // A divisor of 0 is refused as well, whatever the width.
  EXPECT_FALSE(WriteChartReply(wide, 0, true, untouched));
  // The volume has 16 bits in the long form too, so 70000 is refused even there.
  a.Vol = 70000;
  Npp_Table<BAR> loud;
  loud.pushBack(a);
  EXPECT_FALSE(WriteChartReply(loud, 10000, true, untouched));
}

TEST(RecordWriters, RatesRepliesChooseTheShortFormWhenItFits) {
  // Two pip sizes, so that one message needs both forms.
  const auto pips = [](int id) { return id == 1 ? 0.0001 : 0.01; };
  Npp_Table<TICK> ticks;
  TICK t;
  t.InstrumentId = 2;
  t.Time = OleDateTime(kJan5);
  t.Bid = 1234.56;  // 123456 points: long form
  t.Ask = 1234.60;
  ticks.pushBack(t);
  t.InstrumentId = 1;
  t.Bid = 1.2345;
  t.Ask = 1.2348;
  ticks.pushBack(t);

  CCommand<ctResponse, cmdRates> reply;
  ASSERT_TRUE(WriteRatesReply(ticks, pips, reply));
  // The form is chosen tick by tick: 1.2345 is 12345 points and fits in 16 bits, while 123456
  // points do not.
  ASSERT_EQ(reply.ShortTicks().size(), 1u);
  ASSERT_EQ(reply.LongTicks().size(), 1u);
  // Packed records: the fields are copied out (a reference may be misaligned).
  EXPECT_EQ(std::uint32_t{reply.LongTicks()[0].bidPoints}, 123456u);
  // (1234.60 - 1234.56) / 0.01 must come out as exactly 4 points, although the doubles are not
  // exact.
  EXPECT_EQ(std::uint16_t{reply.LongTicks()[0].spreadPoints}, 4u);

  // The reply carries points without their pip size, so the lookup has to be in place before the
  // table is built. Afterwards it can go, as the ticks already hold prices.
  SetPipSizeLookup(pips);
  const Npp_Table<TICK> back(reply);
  SetPipSizeLookup(nullptr);
  ASSERT_EQ(back.size(), 2u);
  // Reading back does not keep the order of writing: instrument 2 was put in first. Match ticks by
  // id, not by position.
  EXPECT_EQ(back[0].InstrumentId, 1);  // short ticks come first
  EXPECT_NEAR(back[0].Ask, 1.2348, 1e-12);
  EXPECT_NEAR(back[1].Bid, 1234.56, 1e-9);

  // Writes a table of a single tick and tells whether the writer turned it down, so each call
  // below tries one limit.
  const auto refused = [&](int id, double bid, double ask) {
    Npp_Table<TICK> one;
    TICK x;
    x.InstrumentId = id;
    x.Bid = bid;
    x.Ask = ask;
    one.pushBack(x);
    CCommand<ctResponse, cmdRates> r;
    return !WriteRatesReply(one, pips, r);
  };
  EXPECT_TRUE(refused(256, 1, 1));   // the id is one byte
  EXPECT_TRUE(refused(1, 1.3, 1.2)); // the ask below the bid
  EXPECT_TRUE(refused(1, -1, 1));
  // (1000 - 1) / 0.01 = 99900 points, above the 65535 that the spread field can hold.
  EXPECT_TRUE(refused(2, 1, 1000));  // a spread beyond 16 bits
  // A control: an ordinary tick passes, so the refusals above are not due to the helper.
  EXPECT_FALSE(refused(1, 1, 1.0001));
}

TEST(RecordWriters, EventsAndInstrumentsReadBack) {
  Npp_Table<SYS_EVENT> events;
  SYS_EVENT e;
  e.Id = 1;
  e.eventid = 28;
  e.Time = OleDateTime(kJan5);
  e.refid = 4;
  events.pushBack(e);
  CCommand<ctResponse, cmdSysEvents> eventReply;
  WriteSysEventsReply(events, eventReply);
  // The account is never set, and comparing whole dumps checks that its default comes through as
  // well.
  EXPECT_EQ(Npp_Table<SYS_EVENT>(eventReply)[0].dump(), e.dump());

  Npp_Table<INSTRUMENTS> instruments;
  INSTRUMENTS i;
  i.INSTRUMENT_ID = 5;
  // The name has 23 characters, so it does not fit the 20-byte field.
  i.NAME = "ДЛИННОЕ ИМЯ ИНСТРУМЕНТА";  // cut to 19 bytes, NUL inside the field
  i.PIPS = 0.01;
  i.PLINV = 1;
  instruments.pushBack(i);
  CCommand<ctResponse, cmdInstruments> instrumentReply;
  WriteInstrumentsReply(instruments, instrumentReply);
  const Npp_Table<INSTRUMENTS> back(instrumentReply);
  // 19 whole letters survive, so the cut is made in the one-byte encoding and not in the source's
  // text. The writer keeps room for a NUL, although the reader also takes a name without one.
  EXPECT_EQ(back[0].NAME, "ДЛИННОЕ ИМЯ ИНСТРУМ");
  EXPECT_EQ(back[0].PLINV, 1);
  // Exact equality holds only because the pip size travels as a double.
  EXPECT_EQ(back[0].PIPS, 0.01);
}

}  // namespace
