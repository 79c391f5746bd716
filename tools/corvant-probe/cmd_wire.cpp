// corvant-probe wire: the frame codec, the Huffman coder, the command
// serialisers and the response factory on hexadecimal bytes.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "protocol/frame_codec.h"
#include "protocol/huffman_codec.h"
#include "protocol/logon_messages.h"
#include "protocol/request_commands.h"
#include "protocol/response_commands.h"
#include "protocol/response_factory.h"
#include "tools/corvant-probe/probe.h"

namespace {

namespace t = platform::text;
using Bytes = std::vector<std::uint8_t>;

// The hex bytes of the arguments, or of standard input when none are given.
bool ReadHex(const probe::Args& words, Bytes& out) {
  std::string hex;
  for (const std::string& w : words) hex += w + " ";
  // Standard input is read to its end, so at a terminal the command waits until the input is
  // closed.
  if (words.empty()) hex.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  // Line breaks and tabs become spaces, so a dump spread over several lines is read as one byte
  // string. Other characters are left for FromHex to accept or refuse.
  for (char& c : hex)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  const auto bytes = t::FromHex(hex);
  if (!bytes) {
    std::fprintf(stderr, "corvant-probe wire: not a hexadecimal byte string\n");
    return false;
  }
  // This replaces what out held. On the failure path above it is left as it was.
  out.assign(bytes->begin(), bytes->end());
  return true;
}

std::string Hex(const std::uint8_t* data, std::size_t n) {
  return t::ToHex(std::string_view(reinterpret_cast<const char*>(data), n));
}
// Only the used part of the buffer is shown, not its whole capacity.
std::string Hex(const CIOBuffer& b) { return Hex(b.GetBuffer(), b.GetUsed()); }

// Makes a buffer with a copy of the bytes for the codec and the factory to work on. The caller is
// responsible for it: Decode and Parse put it in a CIOBufferHolder straight away.
CIOBuffer* NewBuffer(const Bytes& bytes) {
  auto* b = new CIOBuffer;
  b->AddData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return b;
}

// Reads a fixed-size character field, which ends at its first zero or, when it is full, at the
// field's end. The length is tested before the byte, so nothing past the field is read.
std::string Text(const char* data, std::size_t field) {
  std::size_t n = 0;
  while (n < field && data[n]) ++n;
  return t::FromCp1251(std::string_view(data, n));
}

// --- printing a response ---

void PrintRates(const RatesCommand& r) {
  // Bid and spread are printed as points, not prices: a reply parsed on its own comes without the
  // instrument list that holds the pip sizes.
  std::printf("ticks: %zu short, %zu long\n", r.ShortTicks().size(), r.LongTicks().size());
  for (const RateTick& tick : r.Ticks())
    std::printf("tick instrument=%u time=%s bid_points=%u spread_points=%u\n", tick.instrumentId,
                t::FormatC("%.6f", tick.time).c_str(), tick.bidPoints, tick.spreadPoints);
}

void PrintQueryResult(const QueryResultCommand& q) {
  std::printf("records=%u bytes=%u\n", q.GetRecordCount(), q.GetByteLength());
  // An empty result gets no data line, only its two counts.
  if (q.GetByteLength()) std::printf("data: %s\n", Hex(q.GetBytes(), q.GetByteLength()).c_str());
}

// Prints a heading common to all replies, then tries the known classes in turn and stops at the
// first match. The heading carries the status, so it shows even for a reply with no further
// content. A class that matches none of the tests gets the heading alone, so a new reply type
// needs its own branch here.
void PrintResponse(const CCommand<>& c) {
  std::printf("%s request_id=%u status=%d\n", CommandClassName(c.GetType(), c.GetCommandId()).c_str(),
              c.GetRequestId(), c.GetStatus());
  if (const auto* r = dynamic_cast<const RatesCommand*>(&c)) return PrintRates(*r);
  if (const auto* l = dynamic_cast<const CCommand<ctResponse, cmdLogon>*>(&c)) {
    const LogonReplyRecord& r = l->GetRecord();
    std::printf("account=%d kind=%d access=%d session=\"%s\"\n", r.accountNumber, r.accountKind, r.accessLevel,
                ReplySessionText(r).c_str());
    return;
  }
  if (const auto* i = dynamic_cast<const CCommand<ctResponse, cmdInstruments>*>(&c)) {
    std::printf("instruments: %zu\n", i->Instruments().size());
    for (const InstrumentWireRecord& r : i->Instruments())
      std::printf("instrument id=%d name=\"%s\" pips=%s imm=%d four_byte=%u\n", r.instrumentId,
                  Text(r.name, sizeof r.name).c_str(), t::FormatC("%g", r.pips).c_str(), r.imm, r.isFourByteRate);
    return;
  }
  if (const auto* g = dynamic_cast<const CCommand<ctResponse, cmdGetUserProfile>*>(&c)) {
    std::printf("value=\"%s\"\n", g->GetValue().c_str());
    return;
  }
  // This test has to stay ahead of the one for QueryResultCommand: the blob reply also passes as a
  // query result, and the general branch would print it without its blocks.
  if (const auto* b = dynamic_cast<const CCommand<ctResponse, cmdTransparentBlob>*>(&c)) {
    PrintQueryResult(*b);
    std::printf("blocks: %zu\n", b->Blocks().size());
    for (const ByteBlock& block : b->Blocks()) std::printf("block: %s\n", Hex(block.Data(), block.Length()).c_str());
    return;
  }
  if (const auto* q = dynamic_cast<const QueryResultCommand*>(&c)) return PrintQueryResult(*q);
  if (const auto* ch = dynamic_cast<const CCommand<ctResponse, cmdChart>*>(&c)) {
    // Only the chart's header values and sizes are shown; the bars themselves are not unpacked.
    std::printf("divisor=%u bar_width=%u bars=%u bytes=%u\n", ch->GetPriceDivisor(), ch->GetBarWidth(),
                ch->GetBarCount(), ch->GetByteLength());
    return;
  }
  if (const auto* e = dynamic_cast<const CCommand<ctResponse, cmdSysEvents>*>(&c)) {
    std::printf("events: %zu\n", e->Events().size());
    for (const SysEventRecord& r : e->Events())
      std::printf("event id=%d account=%d eventid=%d time=%s refid=%d\n", r.eventRecordId, r.account, r.eventId,
                  t::FormatC("%.6f", r.time).c_str(), r.refId);
    return;
  }
  if (const auto* o = dynamic_cast<const CCommand<ctResponse, cmdOrder>*>(&c)) {
    const OrderStatusRecord& r = o->GetRecord();
    std::printf("order=%d price=%s status=%d\n", r.orderId, t::FormatC("%.5f", r.price).c_str(), r.status);
    return;
  }
  if (const auto* q = dynamic_cast<const CCommand<ctResponse, cmdQuote>*>(&c)) {
    const QuoteStatusRecord& r = q->GetRecord();
    std::printf("quote=%d bid=%s ask=%s status=%d\n", r.quoteId, t::FormatC("%.5f", r.bid).c_str(),
                t::FormatC("%.5f", r.ask).c_str(), r.status);
    return;
  }
  if (const auto* p = dynamic_cast<const CCommand<ctResponse, cmdPushedValue>*>(&c)) {
    std::printf("value: %s\n", Hex(p->GetRecord().data(), p->GetRecord().size()).c_str());
    return;
  }
}

// --- building a request ---

std::unique_ptr<CCommand<>> BuildRequest(const probe::Args& args) {
  // The tests below compare exact word counts, so the options that take a value are named here to
  // keep those values from being counted as words. A new option with a value must be added to this
  // list.
  const probe::Args words = probe::Positional(args, {"--request-id", "--session", "--mode"});
  if (words.empty()) return nullptr;
  const std::string& name = words[0];
  // An index past the last word gives an empty string instead of reading outside the list.
  const auto arg = [&](std::size_t i) { return i < words.size() ? words[i] : std::string(); };
  const auto number = [&](std::size_t i) { return static_cast<std::int32_t>(t::AtoI(arg(i))); };
  std::unique_ptr<CCommand<>> command;
  // The count includes the name itself, so "rates" needs 1 word and "chart" needs 6. A known name
  // with the wrong number of words matches no branch and leaves the command null, which Serialize
  // turns into the usage text.
  if (name == "rates" && words.size() == 1) {
    command = std::make_unique<CCommand<ctRequest, cmdRates>>();
  } else if (name == "instruments" && words.size() == 1) {
    command = std::make_unique<CCommand<ctRequest, cmdInstruments>>();
  } else if (name == "logon" && words.size() == 3) {
    command.reset(BuildLogonRequest(words[1], words[2], probe::Option(args, "--session"),
                                    static_cast<std::int32_t>(probe::IntOption(args, "--mode", 0))));
  } else if (name == "get-profile" && words.size() == 2) {
    auto c = std::make_unique<CCommand<ctRequest, cmdGetUserProfile>>();
    c->SetKey(words[1]);
    command = std::move(c);
  } else if (name == "set-profile" && words.size() == 3) {
    auto c = std::make_unique<CCommand<ctRequest, cmdSetUserProfile>>();
    c->SetKey(words[1]);
    c->SetValue(words[2]);
    command = std::move(c);
  } else if (name == "query" && words.size() >= 2) {
    auto c = std::make_unique<CCommand<ctRequest, cmdTransparent>>();
    c->SetQueryNumber(static_cast<std::uint32_t>(number(1)));
    // The parameters stay text; only the query number in word 1 is converted.
    for (std::size_t i = 2; i < words.size(); ++i) c->AddParam(words[i]);
    command = std::move(c);
  } else if (name == "chart" && words.size() == 6) {
    auto c = std::make_unique<CCommand<ctRequest, cmdChart>>();
    // The values fill the record by position, in the order of the usage text: instrument, period
    // and count as whole numbers, then from and to as floating-point ones. Reordering the record's
    // fields would change what is sent without an error here.
    c->GetRecord() = {number(1), number(2), number(3), t::AtoF(arg(4)), t::AtoF(arg(5))};
    command = std::move(c);
  } else if (name == "get-rate" && words.size() == 2) {
    auto c = std::make_unique<CCommand<ctRequest, cmdGetRate>>();
    c->SetInstrumentId(static_cast<std::uint32_t>(number(1)));
    command = std::move(c);
  }
  // The request id is set in one place for all kinds of request, and is 0 when the option is not
  // given.
  if (command) command->SetRequestId(static_cast<std::uint32_t>(probe::IntOption(args, "--request-id", 0)));
  return command;
}

// --- the sub-commands ---

int Encode(const probe::Args& words) {
  Bytes payload;
  if (!ReadHex(words, payload)) return 1;
  FrameCodec codec;
  // The holder takes the framed buffer that the codec returns; a null result ends the command with
  // exit code 1 and no output.
  CIOBufferHolder frame(codec.Encode(NewBuffer(payload)));
  if (!frame) return 1;
  std::printf("%s\n", Hex(*frame).c_str());
  return 0;
}

int Decode(const probe::Args& words) {
  Bytes stream;
  if (!ReadHex(words, stream)) return 1;
  // The whole input stands in for what a connection has received so far: the codec takes payloads
  // out of this one buffer, and what it does not consume stays there.
  CIOBufferHolder accumulator(NewBuffer(stream));
  FrameCodec codec;
  int count = 0;
  // The loop ends at the first call that returns no payload. Each payload is a separate buffer
  // that this loop has to release after printing it.
  while (CIOBuffer* payload = codec.Decode(accumulator.get())) {
    std::printf("%s\n", Hex(*payload).c_str());
    payload->Release();
    ++count;
  }
  // The summary goes to standard error, so standard output holds nothing but payloads, one per
  // line, and can be passed on to another command.
  std::fprintf(stderr, "%d payload(s); %u byte(s) kept for the next receive\n", count, accumulator->GetUsed());
  return 0;
}

int Compress(const probe::Args& words) {
  Bytes data;
  if (!ReadHex(words, data)) return 1;
  std::vector<std::uint8_t> out;
  // A refusal by the coder gives exit code 1 and leaves standard output empty, so a script does
  // not mistake the message for bytes.
  if (!HuffmanCodec::Compress(data.data(), data.size(), out)) {
    std::fprintf(stderr, "corvant-probe wire: nothing to compress or too long\n");
    return 1;
  }
  std::printf("%s\n", Hex(out.data(), out.size()).c_str());
  return 0;
}

int Decompress(const probe::Args& words) {
  Bytes data;
  if (!ReadHex(words, data)) return 1;
  std::vector<std::uint8_t> out;
  std::string error;
  // The coder puts its reason for a failure into error, which is read only when it returns false.
  if (!HuffmanCodec::Decompress(data.data(), data.size(), out, &error)) {
    std::fprintf(stderr, "corvant-probe wire: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", Hex(out.data(), out.size()).c_str());
  return 0;
}

int Serialize(const probe::Args& args) {
  const std::unique_ptr<CCommand<>> command = BuildRequest(args);
  // An unknown request name and a wrong number of words both arrive here as null, so both show the
  // usage text.
  if (!command) return probe::Usage("wire");
  CIOBufferHolder buffer(command->Serialize());
  if (!buffer) return 1;
  std::printf("%s\n", Hex(*buffer).c_str());
  return 0;
}

// Expects a single payload, such as one line printed by decode, not a framed stream.
int Parse(const probe::Args& words) {
  Bytes payload;
  if (!ReadHex(words, payload)) return 1;
  CIOBufferHolder buffer(NewBuffer(payload));
  // The command is declared after the buffer and so is destroyed before it; the buffer is still
  // held while the reply is being printed.
  const std::unique_ptr<CCommand<>> command(ResponseFactory(buffer.get()));
  if (!command) {
    std::fprintf(stderr, "corvant-probe wire: no reply (see the log line above)\n");
    return 1;
  }
  PrintResponse(*command);
  return 0;
}

// Picks the sub-command by its first word. The stream swap below affects std::cout only, so
// results have to be printed with printf, as the sub-commands do; anything written to std::cout
// from then on ends up on standard error.
int Wire(const probe::Args& args) {
  if (args.empty()) return probe::Usage("wire");
  // The diagnostic log also writes to standard output; keep that for the
  // bytes and the replies.
  std::cout.rdbuf(std::cerr.rdbuf());
  const std::string& what = args[0];
  // The sub-commands get the words without their own name, so an empty list tells ReadHex to use
  // standard input.
  const probe::Args rest(args.begin() + 1, args.end());
  if (what == "encode") return Encode(rest);
  if (what == "decode") return Decode(rest);
  if (what == "compress") return Compress(rest);
  if (what == "decompress") return Decompress(rest);
  if (what == "serialize") return Serialize(rest);
  if (what == "parse") return Parse(rest);
  return probe::Usage("wire");
}

PROBE_COMMAND("wire",
              "encode [HEX...]          (a payload framed for sending; hex from stdin when not given)\n"
              "decode [HEX...]          (received bytes cut into payloads, one per line)\n"
              "compress [HEX...] | decompress [HEX...]   (the Huffman coder)\n"
              "serialize rates | instruments | logon LOGIN PASSWORD [--session TEXT] [--mode N]\n"
              "serialize get-profile KEY | set-profile KEY VALUE | query NUMBER [PARAM...]\n"
              "serialize chart INSTRUMENT PERIOD COUNT FROM TO | get-rate INSTRUMENT   [--request-id N]\n"
              "parse [HEX...]           (a received payload as the reply object, in text)",
              Wire);

}  // namespace
