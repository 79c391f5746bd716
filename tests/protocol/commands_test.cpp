/*
 * Checks the binary form of the protocol's commands in both directions. Requests and responses are
 * serialised, copied into a fresh buffer and read back through RequestFactory or ResponseFactory,
 * and other tests hand ResponseFactory payloads put together byte by byte. The payload tests
 * separate three outcomes: a reply that is read, a refusal that carries its status in the header,
 * and a damaged payload that yields no command but a logged or returned reason. The last test
 * covers OwnedPtr, the owning holder for commands.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "protocol/owned_ptr.h"
#include "protocol/request_commands.h"
#include "protocol/response_commands.h"
#include "protocol/response_factory.h"
#include "tests/protocol/protocol_test_util.h"

using namespace prototest;

namespace {

using BlobReply = CCommand<ctResponse, cmdTransparentBlob>;
using PushedValue = CCommand<ctResponse, cmdPushedValue>;
using LogonReply = CCommand<ctResponse, cmdLogon>;
using ChartReply = CCommand<ctResponse, cmdChart>;
using OrderReply = CCommand<ctResponse, cmdOrder>;
using QuoteReply = CCommand<ctResponse, cmdQuote>;
using InstrumentsReply = CCommand<ctResponse, cmdInstruments>;
using EventsReply = CCommand<ctResponse, cmdSysEvents>;
using ProfileValueReply = CCommand<ctResponse, cmdGetUserProfile>;

// A command that cannot be written gives a null buffer. That is recorded as a failure without
// ending the test, and the caller goes on with empty Bytes instead of dereferencing null.
Bytes Serialized(const CCommand<>& command) {
  CIOBufferHolder buffer(command.Serialize());
  EXPECT_TRUE(buffer);
  return buffer ? BufferBytes(*buffer) : Bytes();
}

// Serialises a request and lets the server's factory read it back.
template <typename T>
std::unique_ptr<T> RequestRoundTrip(const T& request) {
  auto buffer = MakeBuffer(Serialized(request));
  std::unique_ptr<CCommand<>> command(RequestFactory(buffer.get()));
  // Nothing may be left over: a field that is written but not read back would show here as
  // remaining bytes, even if no later check looks at it.
  EXPECT_EQ(buffer->GetRemaining(), 0u);
  auto* typed = dynamic_cast<T*>(command.get());
  EXPECT_TRUE(typed);
  // The failure is already recorded; a default object lets callers dereference the result without
  // a check of their own.
  if (!typed) return std::make_unique<T>();
  // Ownership passes to the typed pointer only after the cast has succeeded. Without the release
  // both unique_ptrs would delete the same object.
  command.release();
  return std::unique_ptr<T>(typed);
}

// Serialises a response and lets the factory read it back.
template <typename T>
std::unique_ptr<T> ResponseRoundTrip(const T& response) {
  auto buffer = MakeBuffer(Serialized(response));
  std::unique_ptr<CCommand<>> command(ResponseFactory(buffer.get()));
  EXPECT_TRUE(command);
  EXPECT_EQ(buffer->GetRemaining(), 0u);
  auto* typed = dynamic_cast<T*>(command.get());
  EXPECT_TRUE(typed);
  // Unlike the request form this gives null for a wrong type; the command is still owned here and
  // is deleted on return.
  if (!typed) return nullptr;
  command.release();
  return std::unique_ptr<T>(typed);
}

// Builds the five 4-byte words that start each message, 20 bytes in all: command id, request id,
// status and two words left 0. Status 0 stands for success and makes the factory read the payload;
// any other status used in these tests is a refusal, whose payload is not needed.
Bytes Header(std::uint32_t id, std::uint32_t requestId = 0, std::int32_t status = 0) {
  return Concat({U32(id), U32(requestId), ImageOf(status), U32(0), U32(0)});
}

// Goes through the one-argument factory, which logs the reason itself when it gives null. The
// local handle on the buffer is gone on return, so the command must not depend on it.
std::unique_ptr<CCommand<>> Parse(const Bytes& payload) {
  auto buffer = MakeBuffer(payload);
  return std::unique_ptr<CCommand<>>(ResponseFactory(buffer.get()));
}

}  // namespace

// 20 header bytes, 4 for the query number and 4 for a parameter count of 0 make 28. The number 133
// is 0x85 and stands in the first of its four bytes, so the words are little-endian; the count is
// written even when there are no parameters.
TEST(Commands, NumberedQueryWithoutParametersIs28Bytes) {
  CCommand<ctRequest, cmdTransparent> query;
  query.SetQueryNumber(133);
  EXPECT_EQ(ToHex(Serialized(query)),
            "08 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 85 00 00 00 00 00 00 00");
}

TEST(Commands, QueryParametersAreCountedTerminatedWindows1251Texts) {
  CCommand<ctRequest, cmdTransparent> query;
  query.SetQueryNumber(46);
  query.AddParam("");
  query.AddParam("Да");
  query.AddParam("1.500000");
  const Bytes bytes = Serialized(query);
  // The first 20 bytes are the header. After the number 46 and the count 3, the empty text is a
  // lone zero byte, the Cyrillic one takes two bytes and a zero, and the last takes eight and a
  // zero: 8 + 1 + 3 + 9 = 21 payload bytes.
  EXPECT_EQ(Bytes(bytes.begin() + 20, bytes.end()),
            Concat({U32(46), U32(3), {0}, {0xC4, 0xE0, 0}, {'1', '.', '5', '0', '0', '0', '0', '0', 0}}));
  const auto copy = RequestRoundTrip(query);
  EXPECT_EQ(copy->GetQueryNumber(), 46u);
  // Reading turns the windows-1251 bytes back into the text that was given, and the empty
  // parameter keeps its place in the list.
  EXPECT_EQ(copy->GetParams(), (std::vector<std::string>{"", "Да", "1.500000"}));
}

TEST(Commands, RequestsReadBackWhatTheyWrite) {
  CCommand<ctRequest, cmdSetUserProfile> set;
  set.SetKey("SEND_RATE_INSTRUMENT");
  set.SetValue("1,2,3");
  set.SetRequestId(77);
  auto setCopy = RequestRoundTrip(set);
  EXPECT_EQ(setCopy->GetKey(), "SEND_RATE_INSTRUMENT");
  EXPECT_EQ(setCopy->GetValue(), "1,2,3");
  EXPECT_EQ(setCopy->GetRequestId(), 77u);
  // The key fills a fixed field of 25 bytes however short it is, while the value takes its five
  // characters and a terminator.
  EXPECT_EQ(Serialized(set).size(), 20u + 25 + 6);

  CCommand<ctRequest, cmdGetUserProfile> get;
  // The 25 characters that are kept fill the whole field and leave no room for a terminator, so
  // the reader has to stop at the end of the field and not look for a zero.
  get.SetKey("A key longer than twenty-five bytes");
  EXPECT_EQ(RequestRoundTrip(get)->GetKey(), "A key longer than twenty-") << "cut to the 25-byte field";

  CCommand<ctRequest, cmdChart> chart;
  chart.GetRecord() = {5, 60, 300, 45000.5, 45010.25};
  const auto chartCopy = RequestRoundTrip(chart);
  // Three 4-byte numbers and two 8-byte doubles come to 28 bytes with no padding between them.
  EXPECT_EQ(Serialized(chart).size(), 20u + 28);
  // The records are packed: each field is copied (+) before a check binds
  // it to a reference.
  EXPECT_EQ(+chartCopy->GetRecord().barCount, 300);
  EXPECT_EQ(+chartCopy->GetRecord().rangeEnd, 45010.25);

  CCommand<ctRequest, cmdOrder> order;
  order.GetRecord().instrumentId = 3;
  // A negative value and an otherwise default record must not change the size of the order, which
  // is fixed at 60 bytes.
  order.GetRecord().stop = -1;
  order.GetRecord().expiry = 35937.0;
  EXPECT_EQ(Serialized(order).size(), 20u + 60);
  EXPECT_EQ(+RequestRoundTrip(order)->GetRecord().expiry, 35937.0);

  CCommand<ctRequest, cmdQuote> quote;
  quote.GetRecord().kind = 5;
  EXPECT_EQ(Serialized(quote).size(), 20u + 43);

  CCommand<ctRequest, cmdGetRate> rate;
  rate.SetInstrumentId(9);
  EXPECT_EQ(RequestRoundTrip(rate)->GetInstrumentId(), 9u);
  // These two requests have no payload at all; the id in the header says everything.
  EXPECT_EQ(Serialized(CCommand<ctRequest, cmdRates>()).size(), 20u);
  EXPECT_EQ(Serialized(CCommand<ctRequest, cmdInstruments>()).size(), 20u);
}

TEST(Commands, TheServersFactoryRefusesWhatTheTerminalNeverSends) {
  LogCapture log;
  // Forty bytes after the id are more than the 16 that complete a header, so it is the id that
  // gets the message refused and not its length.
  for (std::uint32_t id : {0u, 2u, 10u, 16u}) {
    auto buffer = MakeBuffer(Concat({U32(id), Bytes(40, 0)}));
    EXPECT_EQ(RequestFactory(buffer.get()), nullptr) << id;
  }
  // A parameter count of a million with three bytes behind it.
  auto damaged = MakeBuffer(Concat({U32(cmdTransparent), Bytes(16, 0), U32(46), U32(1000000), {'a', 0, 'b'}}));
  // Each parameter needs at least its terminator. The first reads as "a", the next starts with 'b'
  // and never ends, so reading must stop at the end of the bytes whatever the count says.
  EXPECT_EQ(RequestFactory(damaged.get()), nullptr);
  EXPECT_NE(log.Text().find("CCommand<ctRequest, cmdTransparent> DeSerialize failed"), std::string::npos);
}

TEST(Commands, EachRequestCreatesTheResponseOfItsId) {
  const std::unique_ptr<CCommand<>> requests[] = {
      std::make_unique<CCommand<ctRequest, cmdRates>>(),       std::make_unique<CCommand<ctRequest, cmdLogon>>(),
      std::make_unique<CCommand<ctRequest, cmdInstruments>>(), std::make_unique<CCommand<ctRequest, cmdGetUserProfile>>(),
      std::make_unique<CCommand<ctRequest, cmdSetUserProfile>>(), std::make_unique<CCommand<ctRequest, cmdTransparent>>(),
      std::make_unique<CCommand<ctRequest, cmdChart>>(),       std::make_unique<CCommand<ctRequest, cmdOrder>>(),
      std::make_unique<CCommand<ctRequest, cmdQuote>>(),       std::make_unique<CCommand<ctRequest, cmdGetRate>>(),
  };
  // Each pair must agree on the command id, since that is what ties an answer to its request.
  // ASSERT stops the test on a null response, which the following lines dereference.
  for (const auto& request : requests) {
    EXPECT_EQ(request->GetType(), ctRequest);
    std::unique_ptr<CCommand<>> response(request->CreateResponse());
    ASSERT_TRUE(response);
    EXPECT_EQ(response->GetType(), ctResponse);
    EXPECT_EQ(response->GetCommandId(), request->GetCommandId());
    // A response has no answer of its own, so the chain ends here with null.
    EXPECT_EQ(response->CreateResponse(), nullptr);
  }
  // A rate request is answered by the same class that reads the rates stream, so code that handles
  // ticks can take either one.
  std::unique_ptr<CCommand<>> rate(CCommand<ctRequest, cmdGetRate>().CreateResponse());
  EXPECT_TRUE(dynamic_cast<RatesCommand*>(rate.get())) << "answered in the rates layout";
}

TEST(Commands, ResponsesReadBackThroughTheFactory) {
  CCommand<ctResponse, cmdRates> rates;
  rates.SetRequestId(kRatesStreamId);
  // 65535 and 255 are the largest values of a 16-bit and an 8-bit field.
  rates.ShortTicks().push_back({7, 45000.5, 65535, 255});
  // 4000000000 is above the signed 32-bit maximum of 2147483647, so the long form must keep its
  // points unsigned throughout.
  rates.LongTicks().push_back({8, 45000.75, 4000000000u, 65000});
  const auto ratesCopy = ResponseRoundTrip(rates);
  ASSERT_EQ(ratesCopy->Ticks().size(), 2u);
  EXPECT_EQ(ratesCopy->GetRequestId(), kRatesStreamId);
  // Ticks() lists the short ticks before the long ones, both in one common form. One sum checks
  // two fields here: 65535 + 255 = 65790, which a wrapped value in either would miss.
  EXPECT_EQ(ratesCopy->Ticks()[0].bidPoints + ratesCopy->Ticks()[0].spreadPoints, 65790u);
  EXPECT_EQ(ratesCopy->Ticks()[1].bidPoints, 4000000000u);
  EXPECT_EQ(ratesCopy->Ticks()[1].time, 45000.75);

  CCommand<ctResponse, cmdInstruments> instruments;
  // The zeroed record supplies the terminator: the copy below writes seven characters without one,
  // and the string comparison further down needs it.
  InstrumentWireRecord eur{};
  eur.instrumentId = 1;
  std::memcpy(eur.name, "EUR/USD", 7);
  eur.pips = 0.0001;
  // The same instrument twice must come back twice. Looking at the second one also proves that the
  // reader steps by the right record size.
  instruments.Instruments() = {eur, eur};
  const auto instrumentsCopy = ResponseRoundTrip(instruments);
  ASSERT_EQ(instrumentsCopy->Instruments().size(), 2u);
  EXPECT_STREQ(instrumentsCopy->Instruments()[1].name, "EUR/USD");

  CCommand<ctResponse, cmdTransparentBlob> blob;
  blob.SetRecords(2, "abcd", 4);
  // The empty block in the middle must keep its place, or the block after it would move to another
  // index.
  blob.Blocks() = {ByteBlock{{1, 2}}, ByteBlock{}, ByteBlock{{3}}};
  const auto blobCopy = ResponseRoundTrip(blob);
  EXPECT_EQ(blobCopy->GetRecordCount(), 2u);
  EXPECT_EQ(blobCopy->GetByteLength(), 4u);
  CIOBufferHolder records(blobCopy->CreateRecordBuffer());
  EXPECT_EQ(BufferBytes(*records), Bytes({'a', 'b', 'c', 'd'})) << "the records, to read them one by one";
  ASSERT_EQ(blobCopy->Blocks().size(), 3u);
  EXPECT_EQ(blobCopy->Blocks()[0].bytes, Bytes({1, 2}));
  EXPECT_TRUE(blobCopy->Blocks()[1].bytes.empty());

  CCommand<ctResponse, cmdSysEvents> events;
  events.Events() = {{1, 2, 24, 45000.0, 99}};
  const auto eventsCopy = ResponseRoundTrip(events);
  ASSERT_EQ(eventsCopy->Events().size(), 1u);
  EXPECT_EQ(+eventsCopy->Events()[0].refId, 99);

  CCommand<ctResponse, cmdGetUserProfile> value;
  value.SetValue("Значение");
  EXPECT_EQ(ResponseRoundTrip(value)->GetValue(), "Значение");

  CCommand<ctResponse, cmdOrder> status;
  // The status is signed, and -1 must come back as -1 and not as a large positive number.
  status.GetRecord() = {12, 1.25, -1};
  EXPECT_EQ(+ResponseRoundTrip(status)->GetRecord().status, -1);
}

TEST(Commands, FactoryReadsTheFixedLayoutsOfTheServer) {
  // Rates with both counts 0: two payload bytes, no ticks.
  auto empty = Parse(Concat({Header(cmdRates, 1), {0, 0}}));
  ASSERT_TRUE(empty);
  EXPECT_EQ(dynamic_cast<RatesCommand&>(*empty).TickCount(), 0u);

  // A query result of byte length 0 has no bytes; the count is still read.
  auto result = Parse(Concat({Header(cmdTransparent, 12), U32(5), U32(0)}));
  ASSERT_TRUE(result);
  const auto& query = dynamic_cast<QueryResultCommand&>(*result);
  // With a byte length of 0 a count above it is accepted, here 5 records in 0 bytes. As soon as
  // there are bytes the count is held against them: 3 records in 2 bytes are refused in a later
  // test.
  EXPECT_EQ(query.GetRecordCount(), 5u);
  EXPECT_EQ(query.GetBytes(), nullptr);

  // A blob reply with block count 0 ends after the count.
  auto blob = Parse(Concat({Header(cmdTransparentBlob, 12), U32(1), U32(2), {9, 9}, U32(0)}));
  ASSERT_TRUE(blob);
  EXPECT_TRUE(dynamic_cast<BlobReply&>(*blob).Blocks().empty());

  // The fourth chart word chooses the bar width.
  for (std::uint32_t fourth : {0u, 1u, 7u}) {
    // A bar has a time of 8 bytes, four prices and a 2-byte volume. With 2-byte prices that is 8 +
    // 8 + 2 = 18, with 4-byte prices 8 + 16 + 2 = 26. Any fourth word other than 0 picks the long
    // form, which is why 7 is tried beside 1.
    const std::uint32_t width = fourth ? 26 : 18;
    auto chart =
        Parse(Concat({Header(cmdChart, 13), U32(0), U32(0), U32(10000), U32(fourth), U32(1), U32(width), Bytes(width, 1)}));
    ASSERT_TRUE(chart);
    const auto& bars = dynamic_cast<ChartReply&>(*chart);
    EXPECT_EQ(bars.GetBarWidth(), fourth ? 26u : 18u);
    EXPECT_EQ(bars.GetPriceDivisor(), 10000u);
    EXPECT_EQ(bars.GetBarCount(), 1u);
  }

  auto pushed = Parse(Concat({Header(cmdPushedValue, 3), {1, 2, 3, 4, 5, 6, 7, 8}}));
  ASSERT_TRUE(pushed);
  // Index 7 is the last of the eight bytes, so the whole record has been read.
  EXPECT_EQ(dynamic_cast<PushedValue&>(*pushed).GetRecord()[7], 8);
}

TEST(Commands, FactoryDropsUnknownIdsAndShortPayloadsWithoutThrowing) {
  LogCapture log;
  // The 100 bytes behind each id leave no doubt about the length: these messages are dropped for
  // their id alone.
  for (std::uint32_t id : {2u, 5u, 13u, 14u, 17u, 0xFFFFFFFFu})
    EXPECT_FALSE(Parse(Concat({Header(id), Bytes(100, 0)}))) << id;
  const Bytes header = Header(cmdLogon);
  // 0 and 3 bytes do not even hold the id, 4 hold nothing else, and 19 are one short of a whole
  // header.
  for (std::size_t n : {0, 3, 4, 19}) EXPECT_FALSE(Parse(Bytes(header.begin(), header.begin() + n))) << n;
  EXPECT_NE(log.Text().find("unknown command id 13"), std::string::npos);
  EXPECT_NE(log.Text().find("shorter than a command header"), std::string::npos);
}

// Each payload has header status 0 and promises more than it holds. Three rates ticks of 12 bytes
// need 36 where 24 follow. The block count 0x40000000 times a 4-byte length is 2 to the 32nd,
// which is 0 in 32-bit arithmetic, so a size check that multiplied in 32 bits would let it
// through.
TEST(Commands, SuccessfulRepliesWithDamagedPayloadsNeverReachTheCaller) {
  struct Case {
    const char* name;
    Bytes payload;
    // Part of the log text to look for. Some classes put their own name into it and others log the
    // bare words, so the expected text differs from case to case.
    const char* logged;
  } cases[] = {
      {"logon reply of 40 bytes", Concat({Header(cmdLogon, 11), Bytes(40, 1)}), "DeSerialize failed"},
      {"query result cut short", Concat({Header(cmdTransparent, 11), U32(3), U32(10), Bytes(4, 0)}),
       "CCommand<ctResponse, cmdTransparent> DeSerialize failed"},
      {"instrument count beyond the bytes", Concat({Header(cmdInstruments, 11), U32(0xFFFFFFFFu), Bytes(65, 0)}),
       "DeSerialize failed"},
      {"event count beyond the bytes", Concat({Header(cmdSysEvents, 2), U32(0x10000000u), Bytes(24, 0)}),
       "DeSerialize failed"},
      {"block count beyond the bytes", Concat({Header(cmdTransparentBlob, 11), U32(0), U32(0), U32(0x40000000u)}),
       "CCommand<ctResponse, cmdTransparentBlob> DeSerialize failed"},
      {"chart bytes beyond the payload", Concat({Header(cmdChart, 11), Bytes(20, 0), U32(1000), Bytes(10, 0)}),
       "CCommand<ctResponse, cmdChart> DeSerialize failed"},
      {"rates counts beyond the ticks", Concat({Header(cmdRates, 1), {3, 0}, Bytes(24, 0)}), "DeSerialize failed"},
      {"profile value without terminator", Concat({Header(cmdGetUserProfile, 11), {'a', 'b'}}),
       "CCommand<ctResponse, cmdGetUserProfile> DeSerialize failed"},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so that a line logged by an earlier one cannot satisfy the
    // checks.
    LogCapture log;
    EXPECT_FALSE(Parse(c.payload)) << c.name;
    EXPECT_NE(log.Text().find(c.logged), std::string::npos) << c.name << ": " << log.Text();
    EXPECT_NE(log.Text().find("damaged payload; dropped"), std::string::npos) << c.name;
  }
}

// An order or a quote reply with request id 31.
Bytes OrderReplyBytes(std::int16_t status) {
  // No check reads the first two fields, so the status alone decides how the reply is taken. It is
  // 16 bits wide here.
  return Concat({Header(cmdOrder, 31), ImageOf(OrderStatusRecord{-1555127595, 2.2e-308, status})});
}
Bytes QuoteReplyBytes(std::int32_t status) {
  // The quote reply carries its status in 32 bits, unlike the order reply.
  return Concat({Header(cmdQuote, 31), ImageOf(QuoteStatusRecord{5, 1.1, 1.2, status})});
}

TEST(Commands, BytesAfterTheLastFieldOrRecordAreIgnored) {
  // What a later server that writes a field more sends, or a count that
  // leaves bytes of its block: every field and counted record is read as
  // it stands, the rest left unread.
  LogonReplyRecord logon{};
  logon.accountNumber = 4711;
  InstrumentWireRecord instrument{};
  instrument.instrumentId = 7;
  struct Case {
    const char* name;
    Bytes payload;
    // Looks at the parsed reply in its own type. The cast is to a reference, so a reply of the
    // wrong class throws and fails the test instead of giving null.
    std::function<void(const CCommand<>&)> check;
  } cases[] = {
      {"order reply with a byte more", Concat({OrderReplyBytes(10), {0}}),
       [](const CCommand<>& r) { EXPECT_EQ(+dynamic_cast<const OrderReply&>(r).GetRecord().status, 10); }},
      {"quote reply with four bytes more", Concat({QuoteReplyBytes(3), U32(0x5A5A5A5A)}),
       [](const CCommand<>& r) {
         const double ask = dynamic_cast<const QuoteReply&>(r).GetRecord().ask;  // packed: read, never bound
         EXPECT_EQ(ask, 1.2);
       }},
      {"logon reply with seven bytes more", Concat({Header(cmdLogon, 31), ImageOf(logon), Bytes(7, 0x5A)}),
       [](const CCommand<>& r) { EXPECT_EQ(+dynamic_cast<const LogonReply&>(r).GetRecord().accountNumber, 4711); }},
      {"query result with bytes after its block", Concat({Header(cmdTransparent, 31), U32(1), U32(2), {1, 2}, {3}}),
       [](const CCommand<>& r) {
         const auto& q = dynamic_cast<const QueryResultCommand&>(r);
         EXPECT_EQ(q.GetRecordCount(), 1u);
         EXPECT_EQ(q.GetByteLength(), 2u);
       }},
      {"blob reply with bytes after its blocks",
       Concat({Header(cmdTransparentBlob, 31), U32(0), U32(0), U32(1), U32(1), {7}, {8, 9}}),
       [](const CCommand<>& r) {
         const auto& blob = dynamic_cast<const BlobReply&>(r);
         // This ASSERT leaves the lambda and not the test; it is here to guard the access to the
         // first block below.
         ASSERT_EQ(blob.Blocks().size(), 1u);
         EXPECT_EQ(blob.Blocks()[0].bytes, Bytes({7}));
       }},
      {"instruments with bytes after the last",
       Concat({Header(cmdInstruments, 31), U32(1), ImageOf(instrument), Bytes(3, 0x5A)}),
       [](const CCommand<>& r) {
         const auto& list = dynamic_cast<const InstrumentsReply&>(r).Instruments();
         ASSERT_EQ(list.size(), 1u);
         EXPECT_EQ(list[0].instrumentId, 7);
       }},
      {"chart counting fewer bars than its bytes hold",
       Concat({Header(cmdChart, 31), U32(0), U32(0), U32(1), U32(0), U32(1), U32(36), Bytes(36, 0)}),
       [](const CCommand<>& r) { EXPECT_EQ(dynamic_cast<const ChartReply&>(r).GetBarCount(), 1u); }},
      {"chart with bytes after its bars' block",
       Concat({Header(cmdChart, 31), U32(0), U32(0), U32(1), U32(1), U32(1), U32(26), Bytes(26, 0), U32(9)}),
       [](const CCommand<>& r) { EXPECT_EQ(dynamic_cast<const ChartReply&>(r).GetByteLength(), 26u); }},
      {"rates with bytes after the last tick", Concat({Header(cmdGetRate, 31), {1, 0}, Bytes(12 + 12, 0)}),
       [](const CCommand<>& r) { EXPECT_EQ(dynamic_cast<const RatesCommand&>(r).TickCount(), 1u); }},
      {"events with bytes after the last", Concat({Header(cmdSysEvents, 2), U32(1), Bytes(24 + 5, 0)}),
       [](const CCommand<>& r) {
         EXPECT_EQ(dynamic_cast<const EventsReply&>(r).Events().size(), 1u);
       }},
      {"profile value followed by more", Concat({Header(cmdGetUserProfile, 31), {'a', 0, 'b'}}),
       [](const CCommand<>& r) {
         EXPECT_EQ(dynamic_cast<const ProfileValueReply&>(r).GetValue(), "a");
       }},
      {"profile write answer with a payload", Concat({Header(cmdSetUserProfile, 31), {0, 0, 0, 0}}),
       [](const CCommand<>& r) { EXPECT_EQ(r.GetStatus(), 0); }},
      {"pushed value with bytes after its eight", Concat({Header(cmdPushedValue, 3), {1, 2, 3, 4, 5, 6, 7, 8, 9}}),
       [](const CCommand<>& r) { EXPECT_EQ(dynamic_cast<const PushedValue&>(r).GetRecord()[7], 8); }},
  };
  // The count decides, not the bytes: 36 bytes of short bars hold two of 18 but count as one, and
  // 24 bytes of ticks hold two of 12 but count as one. The trace adds the name of the case to any
  // failure inside its check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    auto reply = Parse(c.payload);
    ASSERT_TRUE(reply) << log.Text();
    c.check(*reply);
    // Surplus bytes are not worth a message, so the log must stay empty.
    EXPECT_EQ(log.Text(), "");
  }
}

TEST(Commands, ARecordCountBeyondItsBytesOrTheNoAnswerStatusIsDamagedAndNamesItsRequest) {
  // Counts that cannot be whole in the bytes that came, and the terminal's
  // own mark of a lost answer, which no server sends. None reaches a
  // caller; each names the request its header names, so that only that
  // waiter is told.
  struct Case {
    const char* name;
    Bytes payload;
  } cases[] = {
      {"query result counting more records than bytes", Concat({Header(cmdTransparent, 31), U32(3), U32(2), {1, 2}})},
      {"chart counting more bars than its bytes hold",
       Concat({Header(cmdChart, 31), U32(0), U32(0), U32(1), U32(0), U32(2), U32(18), Bytes(18, 0), Bytes(18, 0)})},
      {"chart of long bars in the bytes of short ones",
       Concat({Header(cmdChart, 31), U32(0), U32(0), U32(1), U32(1), U32(1), U32(18), Bytes(18, 0)})},
      {"order reply of status -11", OrderReplyBytes(kNoAnswerStatus)},
      {"quote reply of status -11", QuoteReplyBytes(kNoAnswerStatus)},
  };
  // The count is held against the byte length that the reply states, not against what follows it.
  // Two short bars need 36 bytes; the block says 18, and the 18 bytes after it do not help. One
  // long bar needs 26 and is refused in 18.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    auto buffer = MakeBuffer(c.payload);
    // The two-argument factory reports the damage here instead of logging it.
    ResponseDamage damage;
    EXPECT_EQ(std::unique_ptr<CCommand<>>(ResponseFactory(buffer.get(), damage)), nullptr);
    EXPECT_TRUE(damage.damaged);
    // The header was whole, so the request id could be read although the payload is refused. A
    // caller may use requestId when named is set.
    EXPECT_TRUE(damage.named);
    EXPECT_EQ(damage.requestId, 31u);
    // The reason goes to the caller, which keeps a flood of them to a few
    // lines; the one-argument form logs it itself.
    EXPECT_NE(damage.why.find("damaged payload; dropped"), std::string::npos) << damage.why;
    EXPECT_EQ(log.Text().find("damaged payload"), std::string::npos) << log.Text();
    // The first buffer has been read from, so the second form gets a fresh one with the same
    // bytes.
    auto again = MakeBuffer(c.payload);
    EXPECT_EQ(std::unique_ptr<CCommand<>>(ResponseFactory(again.get())), nullptr);
    EXPECT_NE(log.Text().find("damaged payload; dropped"), std::string::npos) << log.Text();
  }
  // A refusal in the header needs no sound payload: it is read for its status.
  auto refused = Parse(Concat({Header(cmdOrder, 31, 6), ImageOf(OrderStatusRecord{0, 0, kNoAnswerStatus})}));
  ASSERT_TRUE(refused);
  // Status 6 from the header wins, although the record behind it holds the very status that makes
  // a reply with header status 0 damaged.
  EXPECT_EQ(refused->GetStatus(), 6);
}

// The list has both neighbours of the refused -11, namely -10 and -12, and both ends of the 16-bit
// range, so a check written as a range instead of one value would be noticed.
TEST(Commands, OrderAndQuoteRepliesCarryAnyStatusTheServerGives) {
  // The listed statuses and any other (the server's own errors, which the
  // order window words as one) are answers.
  for (const std::int16_t status :
       {-4, -3, -2, -1, 1, 2, 3, 4, 10, 13, 14, 15, 0, 5, 11, 16, 18, 99, -5, -10, -12, 32767, -32768}) {
    auto order = Parse(OrderReplyBytes(status));
    ASSERT_TRUE(order) << status;
    EXPECT_EQ(+dynamic_cast<OrderReply&>(*order).GetRecord().status, status);
    auto quote = Parse(QuoteReplyBytes(status));
    ASSERT_TRUE(quote) << status;
    // The quote reply gets the same number widened to 32 bits, and negative ones must keep their
    // sign.
    EXPECT_EQ(+dynamic_cast<QuoteReply&>(*quote).GetRecord().status, status);
  }
}

TEST(Commands, RefusalsArriveWithTheirStatusEvenWithoutAPayload) {
  // The same 40 bytes after a status of 0 are a damaged logon reply; with status 7 they do no
  // harm, because the payload of a refusal is not read into the record.
  auto refused = Parse(Concat({Header(cmdLogon, 11, 7), Bytes(40, 1)}));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->GetStatus(), 7);
  EXPECT_EQ(refused->GetRequestId(), 11u);
  EXPECT_EQ(+dynamic_cast<LogonReply&>(*refused).GetRecord().accountNumber, 0)
      << "payload fields of a refusal stay empty";

  // A bare header of 20 bytes is a complete message when it refuses.
  auto noPayload = Parse(Header(cmdOrder, 12, 3));
  ASSERT_TRUE(noPayload);
  EXPECT_EQ(noPayload->GetStatus(), 3);
}

// The texts are compared whole, down to the two spaces before "Serialize" and the single one
// before "DeSerialize". Whether a class names itself depends on both its direction and its id: the
// chart response does, the chart request does not.
TEST(Commands, FailureTextsNameTheClassesThatNameThemselves) {
  struct Case {
    std::unique_ptr<CCommand<>> command;
    const char* serialize;
    const char* deserialize;
  };
  Case cases[] = {
      {std::make_unique<CCommand<ctRequest, cmdTransparent>>(), "CCommand<ctRequest, cmdTransparent>  Serialize failed",
       "CCommand<ctRequest, cmdTransparent> DeSerialize failed"},
      {std::make_unique<CCommand<ctResponse, cmdGetUserProfile>>(),
       "CCommand<ctResponse, cmdGetUserProfile>  Serialize failed",
       "CCommand<ctResponse, cmdGetUserProfile> DeSerialize failed"},
      {std::make_unique<CCommand<ctRequest, cmdSetUserProfile>>(),
       "CCommand<ctRequest, cmdSetUserProfile>  Serialize failed",
       "CCommand<ctRequest, cmdSetUserProfile> DeSerialize failed"},
      {std::make_unique<CCommand<ctResponse, cmdSetUserProfile>>(), "Serialize failed", "DeSerialize failed"},
      {std::make_unique<CCommand<ctResponse, cmdChart>>(), "CCommand<ctResponse, cmdChart>  Serialize failed",
       "CCommand<ctResponse, cmdChart> DeSerialize failed"},
      {std::make_unique<CCommand<ctRequest, cmdChart>>(), "Serialize failed", "DeSerialize failed"},
      {std::make_unique<CCommand<ctResponse, cmdLogon>>(), "Serialize failed", "DeSerialize failed"},
  };
  for (const Case& c : cases) {
    // True asks for the text of a failed write, false for that of a failed read.
    EXPECT_EQ(c.command->FailureText(true), c.serialize);
    EXPECT_EQ(c.command->FailureText(false), c.deserialize);
  }
}

TEST(Commands, ACommandThatCannotBeWrittenWholeGivesNoBuffer) {
  LogCapture log;
  CCommand<ctResponse, cmdRates> rates;
  rates.ShortTicks().resize(256);  // one more than the count byte holds
  // 256 kept in one byte would become 0, and a reader would then find no ticks. Writing fails as a
  // whole instead of sending a shortened or miscounted list.
  EXPECT_EQ(rates.Serialize(), nullptr);
  EXPECT_NE(log.Text().find("Serialize failed"), std::string::npos);
}

TEST(OwnedPtr, DeletesThroughTheVirtualDestructorAndHandsOver) {
  // Static because a local class cannot use the automatic variables of the function around it.
  static int alive = 0;
  // Counts its living objects. The holder knows it as CCommand<>, so the count falls only if
  // deletion goes through the virtual destructor.
  struct Probe final : CCommand<> {
    Probe() : CCommand<>(ctResponse, cmdPushedValue) { ++alive; }
    ~Probe() override { --alive; }
    bool SerializePayload(CIOBuffer&) const override { return true; }
    void DeSerializePayload(CIOBuffer&) override {}
  };
  {
    OwnedPtr<CCommand<>> holder(new Probe);
    EXPECT_FALSE(holder.IsNull());
    EXPECT_EQ(alive, 1);
    holder.Reset(new Probe);
    EXPECT_EQ(alive, 1) << "the old object is deleted when another is given";
    // Release empties the holder without deleting, so the count stays at 1 while the pointer
    // changes hands.
    std::unique_ptr<CCommand<>> taken(holder.Release());
    EXPECT_TRUE(holder.IsNull());
    EXPECT_EQ(alive, 1);
    // Given back, so that the holder deletes the object at the end of the scope and the released
    // unique_ptr does not delete it again.
    holder.Reset(taken.release());
  }
  EXPECT_EQ(alive, 0);
  OwnedPtr<CCommand<>> none;
  EXPECT_TRUE(none.IsNull());
  // Resetting an empty holder with no argument must do nothing.
  none.Reset();
}
