#include "protocol/frame_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "tests/protocol/protocol_test_util.h"

using namespace prototest;

namespace {

const Bytes kMarker = {0x00, 0xEF, 0xCD, 0xAB};

Bytes Frame(std::uint8_t mode, const Bytes& payload) {
  return Concat({kMarker, {mode}, U32(static_cast<std::uint32_t>(payload.size())), payload});
}

Bytes Scrambled(Bytes bytes) {
  FrameCodec::Scramble(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return bytes;
}

Bytes Encode(const Bytes& payload) {
  FrameCodec codec;
  CIOBufferHolder frame(codec.Encode(MakeBuffer(payload).release()));
  EXPECT_TRUE(frame);
  return frame ? BufferBytes(*frame) : Bytes();
}

// Every payload the accumulator yields now.
std::vector<Bytes> DecodeAll(CIOBuffer& accumulator) {
  FrameCodec codec;
  std::vector<Bytes> out;
  while (CIOBuffer* payload = codec.Decode(&accumulator)) {
    out.push_back(BufferBytes(*payload));
    payload->Release();
  }
  return out;
}

// A compressed frame whose block announces `length` bytes of which all but
// one are 'a' (one value alone when `values` is 1), with `streamBytes` of
// code stream: a few bytes that claim megabytes.
Bytes BombFrame(std::uint32_t length, int values, std::size_t streamBytes) {
  Bytes block = values == 1 ? Concat({U32(length), {0}, U32(length), {'a'}})
                            : Concat({U32(length), {1}, U32(length - 1), {'a'}, U32(1), {'b'}});
  block = Concat({block, Bytes(streamBytes, 0)});
  return Frame(4, Scrambled(block));
}

}  // namespace

TEST(FrameCodec, PayloadsUpTo100BytesAreScrambledLongerOnesCompressed) {
  const Bytes hundred = RandomBytes(100, 1);
  const Bytes frame100 = Encode(hundred);
  EXPECT_EQ(Bytes(frame100.begin(), frame100.begin() + 9), Concat({kMarker, {1}, U32(100)}));
  EXPECT_EQ(Bytes(frame100.begin() + 9, frame100.end()), Scrambled(hundred));

  const Bytes hundredOne = RandomBytes(101, 2, 4);
  const Bytes frame101 = Encode(hundredOne);
  EXPECT_EQ(frame101[4], 4);
  std::uint32_t length = 0;
  std::memcpy(&length, frame101.data() + 5, 4);
  EXPECT_EQ(length, frame101.size() - 9);
  auto accumulator = MakeBuffer(frame101);
  EXPECT_EQ(DecodeAll(*accumulator), std::vector<Bytes>{hundredOne});
}

TEST(FrameCodec, ScramblingXorsWholePairsWithTheConstantsAndTheLength) {
  Bytes payload(0x1235, 0);  // odd length, so the last byte stays
  const Bytes s = Scrambled(payload);
  EXPECT_EQ(s[0], wire::kFirstScrambleConstant ^ 0x35);
  EXPECT_EQ(s[1], wire::kSecondScrambleConstant ^ 0x12);
  EXPECT_EQ(s[0x1232], s[0]);
  EXPECT_EQ(s[0x1233], s[1]);
  EXPECT_EQ(s[0x1234], 0) << "odd last byte untouched";
  EXPECT_EQ(Scrambled(s), payload) << "scrambling twice gives the payload back";
  EXPECT_EQ(Scrambled({0x42}), Bytes{0x42});
  // Only the low 16 bits of the length take part.
  Bytes big(0x10002, 0);
  const Bytes sb = Scrambled(big);
  EXPECT_EQ(sb[0], wire::kFirstScrambleConstant ^ 0x02);
  EXPECT_EQ(sb[1], wire::kSecondScrambleConstant ^ 0x00);
}

TEST(FrameCodec, DropsBytesBeforeAMarkerAndKeepsAPossibleMarkerStart) {
  const Bytes payload = {1, 2, 3, 4, 5};
  auto accumulator = MakeBuffer(Concat({RandomBytes(9, 3, 200), Frame(1, Scrambled(payload))}));
  EXPECT_EQ(DecodeAll(*accumulator), std::vector<Bytes>{payload});
  EXPECT_EQ(accumulator->GetUsed(), 0u);

  const Bytes noMarker = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x00, 0xEF, 0xCD};
  auto garbage = MakeBuffer(noMarker);
  EXPECT_TRUE(DecodeAll(*garbage).empty());
  EXPECT_EQ(BufferBytes(*garbage), Bytes({0x00, 0xEF, 0xCD}));
}

TEST(FrameCodec, WaitsForTheRestOfAFrameWithoutTouchingIt) {
  const Bytes frame = Frame(1, Scrambled(RandomBytes(60, 4)));
  const Bytes partial(frame.begin(), frame.end() - 1);
  auto accumulator = MakeBuffer(partial);
  EXPECT_TRUE(DecodeAll(*accumulator).empty());
  EXPECT_EQ(BufferBytes(*accumulator), partial);
}

TEST(FrameCodec, SeveralFramesInOnePieceComeOutOneByOne) {
  const Bytes a = RandomBytes(30, 5), b = RandomBytes(3000, 6, 20), c = {7};
  auto accumulator = MakeBuffer(Concat({Encode(a), Encode(b), Frame(0, c), kMarker}));
  EXPECT_EQ(DecodeAll(*accumulator), (std::vector<Bytes>{a, b, c}));
  EXPECT_EQ(BufferBytes(*accumulator), kMarker) << "the start of a next frame stays";
}

// One read of thousands of small frames: each frame taken off leaves the
// bytes behind it where they are, so decoding the read costs its bytes, not
// its bytes times its frames.
TEST(FrameCodec, FramesTakenOffOneReadLeaveTheBytesBehindInPlace) {
  Bytes read;
  std::vector<Bytes> payloads;
  for (int i = 0; i < 3000; ++i) {
    payloads.push_back(RandomBytes(8 + i % 40, static_cast<std::uint32_t>(i)));
    const Bytes frame = Frame(0, payloads.back());
    read.insert(read.end(), frame.begin(), frame.end());
  }
  auto accumulator = MakeBuffer(read);
  const std::uint8_t* start = accumulator->GetBuffer();
  FrameCodec codec;
  std::size_t taken = 0;
  for (const Bytes& expected : payloads) {
    CIOBufferHolder payload(codec.Decode(accumulator.get()));
    ASSERT_TRUE(payload);
    ASSERT_EQ(BufferBytes(*payload), expected);
    taken += 9 + expected.size();
    if (taken < read.size()) {
      ASSERT_EQ(accumulator->GetBuffer(), start + taken) << "the rest was moved";
    }
  }
  EXPECT_EQ(codec.Decode(accumulator.get()), nullptr);
  EXPECT_EQ(accumulator->GetUsed(), 0u);
  EXPECT_EQ(codec.Dropped(), 0u);
}

TEST(FrameCodec, PlainFramesAreNotUnscrambled) {
  const Bytes payload = RandomBytes(40, 7);
  auto accumulator = MakeBuffer(Frame(0, payload));
  EXPECT_EQ(DecodeAll(*accumulator), std::vector<Bytes>{payload});
}

TEST(FrameCodec, BadFramesAreDroppedWithALogLineAndTheNextOneArrives) {
  const Bytes good = RandomBytes(20, 8);
  Bytes damaged = Encode(RandomBytes(500, 9, 30));
  damaged[9 + 4] ^= 0x01;  // the distinct-value count of the compressed block
  struct Case {
    const char* name;
    Bytes bad;
    const char* logged;
  } cases[] = {
      {"unknown mode", Frame(3, RandomBytes(12, 10)), "unknown mode 3"},
      {"announced length above the limit", Concat({kMarker, {1}, U32(0xFFFFFFF0u), Bytes(8, 0)}), "announcing"},
      {"damaged compressed data", damaged, "damaged compressed payload"},
      {"one value announcing 64 MiB", BombFrame(64u << 20, 1, 0), "more than its 10 bytes can hold"},
      {"two values announcing more than their bits", BombFrame(8 * 64 + 1, 2, 64), "announces 513 bytes"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    auto accumulator = MakeBuffer(Concat({c.bad, Encode(good)}));
    EXPECT_EQ(DecodeAll(*accumulator), std::vector<Bytes>{good}) << c.name;
    EXPECT_NE(log.Text().find(c.logged), std::string::npos) << c.name << ": " << log.Text();
    EXPECT_LT(accumulator->GetCapacity(), 1u << 20) << c.name << ": nothing sized by the bad header";
  }
}

TEST(FrameCodec, ExpansionIsBoundedByTheBitsThatArrived) {
  // At the bound a block still expands; one value needs no bits up to the cap.
  for (const std::uint32_t length : {8u * 64, FrameCodec::kMaxOneValueExpansion}) {
    auto accumulator = MakeBuffer(BombFrame(length, length == 8u * 64 ? 2 : 1, length == 8u * 64 ? 64 : 0));
    const auto out = DecodeAll(*accumulator);
    ASSERT_EQ(out.size(), 1u) << length;
    EXPECT_EQ(out[0].size(), length);
  }
  // Our own long runs of one value still arrive: they are sent scrambled.
  for (const std::size_t n : {std::size_t{101}, std::size_t{FrameCodec::kMaxOneValueExpansion} + 1}) {
    const Bytes run(n, 'z');
    const Bytes frame = Encode(run);
    EXPECT_EQ(frame[4], n > FrameCodec::kMaxOneValueExpansion ? 1 : 4) << n;
    auto accumulator = MakeBuffer(frame);
    EXPECT_EQ(DecodeAll(*accumulator), std::vector<Bytes>{run}) << n;
  }
}

TEST(FrameCodec, ASplitStreamGivesTheSamePayloadsAtEveryCut) {
  const std::vector<Bytes> payloads = {RandomBytes(90, 11), RandomBytes(700, 12, 10), {1, 2, 3}};
  Bytes stream = {0xAB, 0xCD};
  for (const Bytes& p : payloads) stream = Concat({stream, Encode(p)});
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, stream.size()}) {
    CIOBufferHolder accumulator(new CIOBuffer);
    std::vector<Bytes> got;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      const std::size_t n = std::min(piece, stream.size() - at);
      accumulator->AddData(stream.data() + at, static_cast<std::uint32_t>(n));
      for (Bytes& p : DecodeAll(*accumulator)) got.push_back(std::move(p));
    }
    EXPECT_EQ(got, payloads) << "pieces of " << piece;
  }
}

TEST(FrameCodec, PresetModeSendsTheBufferAsItIs) {
  auto payload = MakeBuffer({'C', 'O', 'N'});
  payload->SetFrameMode(1);
  FrameCodec codec;
  CIOBufferHolder frame(codec.Encode(payload.release()));
  EXPECT_EQ(BufferBytes(*frame), Frame(1, {'C', 'O', 'N'}));
}

TEST(FrameCodec, RefusesToFrameAPayloadAboveTheLimit) {
  LogCapture log;
  CIOBufferHolder payload(new CIOBuffer);
  ASSERT_NE(payload->Extend(wire::kMaxPayloadSize + 1), nullptr);
  FrameCodec codec;
  EXPECT_EQ(codec.Encode(payload.release()), nullptr);
  EXPECT_NE(log.Text().find("above the frame limit"), std::string::npos);
}

namespace {

// A reply's payload: command id, request id, status 0, the reserved words,
// then `body`.
Bytes CommandPayload(std::uint32_t commandId, std::uint32_t requestId, const Bytes& body) {
  return Concat({U32(commandId), U32(requestId), Bytes(12, 0), body});
}

// The first `keep` bytes of a frame: its header and part of its payload.
Bytes Cut(const Bytes& frame, std::size_t keep) { return Bytes(frame.begin(), frame.begin() + keep); }

struct Decoded {
  std::vector<Bytes> payloads;
  FrameLosses losses;
};

// Feeds the stream in pieces of `piece` bytes to one codec, as a connection
// receives it, collecting every payload and every loss. `probe`: the request
// id of a stall probe the connection sent before the stream came.
// `suspect`: the line showed a fault just before the stream came.
Decoded DecodeInPieces(const Bytes& stream, std::size_t piece, std::uint32_t probe = 0,
                       FrameCodec::ReplyCheck check = {}, bool suspect = false) {
  FrameCodec codec;
  codec.SetClock([] { return std::uint64_t{1000}; });
  if (suspect) codec.NoteLineFault();
  if (probe) codec.ExpectProbe(probe);
  if (check) codec.SetReplyCheck(std::move(check));
  CIOBufferHolder accumulator(new CIOBuffer);
  Decoded out;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    accumulator->AddData(stream.data() + at, static_cast<std::uint32_t>(std::min(piece, stream.size() - at)));
    while (CIOBuffer* payload = codec.Decode(accumulator.get())) {
      out.payloads.push_back(BufferBytes(*payload));
      payload->Release();
    }
    FrameLosses losses = codec.TakeLosses();
    out.losses.unnamed += losses.unnamed;
    out.losses.doubtfulUnnamed += losses.doubtfulUnnamed;
    for (const auto& named : losses.named) out.losses.named.push_back(named);
    for (const auto& named : losses.doubtful) out.losses.doubtful.push_back(named);
  }
  return out;
}

}  // namespace

TEST(FrameCodec, ACutFrameIsDroppedAndTheFramesAfterItArriveWhole) {
  // A frame whose tail never came, followed by whole frames: however the
  // bytes are split, exactly the whole frames come out, and the cut one is
  // reported once, naming its request when its header's start came.
  const Bytes order = Encode(CommandPayload(11, 42, RandomBytes(14, 20)));
  const Bytes table = Encode(CommandPayload(8, 43, RandomBytes(900, 21, 12)));
  ASSERT_EQ(order[4], 1);
  ASSERT_EQ(table[4], 4);
  Bytes bloated = order;  // the header announces the limit; the payload is whole
  std::memcpy(bloated.data() + 5, &wire::kMaxPayloadSize, 4);
  struct Case {
    const char* name;
    Bytes cut;
    bool named;  // a name is reported, with these ids when `ids`
    bool ids;
  } cases[] = {
      {"scrambled reply cut in half", Cut(order, 9 + 17), true, true},
      {"plain reply cut", Cut(Frame(0, CommandPayload(11, 42, RandomBytes(30, 22))), 9 + 12), true, true},
      {"scrambled reply cut inside its command header", Cut(order, 9 + 5), false, false},
      {"compressed reply cut", Cut(table, table.size() / 2), false, false},
      // The header lied about the length: read under the bytes that came.
      // What follows never reaches its announced end; the answer to the
      // stall probe, on the chain of frames after the cut, shows the cut.
      {"header announcing the limit over a whole payload", bloated, true, true},
  };
  const Bytes a = CommandPayload(10, 2, RandomBytes(24, 23));
  const Bytes b = CommandPayload(1, 1, RandomBytes(2000, 24, 40));
  const std::uint32_t probe = 70123;
  const Bytes probeReply = CommandPayload(15, probe, {});
  for (const Case& c : cases) {
    const Bytes stream = Concat({c.cut, Encode(a), Encode(b), Encode(probeReply)});
    for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{64}, stream.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      const Decoded got = DecodeInPieces(stream, piece, probe);
      EXPECT_EQ(got.payloads, (std::vector<Bytes>{a, b, probeReply}));
      EXPECT_EQ(got.losses.total(), 1u);
      ASSERT_EQ(got.losses.named.size(), c.named ? 1u : 0u);
      if (c.ids) {
        EXPECT_EQ(got.losses.named[0].commandId, 11u);
        EXPECT_EQ(got.losses.named[0].requestId, 42u);
      }
    }
  }
}

TEST(FrameCodec, ACutIsDecidedByWhatFollowsTheAnnouncedEndNotByAMarkerInside) {
  // 20 of 24 announced bytes came, then the next frame: while the bytes
  // before the announced end are all that came, the marker inside decides
  // nothing; the first byte after the end that begins no frame does.
  const Bytes payload = CommandPayload(11, 42, RandomBytes(4, 25));
  const Bytes front = Cut(Frame(1, Scrambled(payload)), 9 + 20);
  const Bytes nextPayload = CommandPayload(10, 2, RandomBytes(30, 26));
  const Bytes next = Encode(nextPayload);
  auto accumulator = MakeBuffer(Concat({front, Cut(next, 4)}));
  FrameCodec codec;
  EXPECT_EQ(codec.Decode(accumulator.get()), nullptr);
  EXPECT_TRUE(codec.TakeLosses().empty());
  EXPECT_EQ(accumulator->GetUsed(), front.size() + 4) << "nothing dropped while nothing decides";
  EXPECT_NE(codec.UndecidedFrame(), 0u) << "held for want of evidence";
  // The announced end lands on the next frame's mode byte: no frame there.
  accumulator->AddData(next.data() + 4, 1);
  EXPECT_EQ(codec.Decode(accumulator.get()), nullptr);
  const FrameLosses losses = codec.TakeLosses();
  ASSERT_EQ(losses.named.size(), 1u);
  EXPECT_EQ(losses.named[0].requestId, 42u);
  EXPECT_EQ(losses.unnamed, 0u);
  EXPECT_EQ(accumulator->GetUsed(), 5u) << "the next frame's start kept";
  accumulator->AddData(next.data() + 5, static_cast<std::uint32_t>(next.size() - 5));
  CIOBufferHolder out(codec.Decode(accumulator.get()));
  ASSERT_TRUE(out);
  EXPECT_EQ(BufferBytes(*out), nextPayload);
}

TEST(FrameCodec, AWholeFrameIsDecodedOnceHoweverItsBytesCome) {
  // A frame that pauses or trickles in is no cut; neither is a marker in its
  // payload that no plausible header follows, nor a payload that ends in
  // the first bytes of a marker.
  const auto withInside = [](const Bytes& inside) {
    return Frame(0, Concat({CommandPayload(8, 40, RandomBytes(16, 27)), kMarker, inside, RandomBytes(12, 28)}));
  };
  const Bytes whole = Encode(CommandPayload(8, 44, RandomBytes(3000, 29, 30)));
  struct Case {
    const char* name;
    Bytes frame;
  } cases[] = {
      {"compressed frame", whole},
      {"marker before a mode no peer sends", withInside(Concat({{7}, U32(40)}))},
      {"marker before a length no command fits in", withInside(Concat({{1}, U32(19)}))},
      {"marker before a length above the limit", withInside(Concat({{4}, U32(wire::kMaxPayloadSize + 1)}))},
      {"payload ending in a marker's first bytes", Frame(0, Concat({CommandPayload(8, 45, {}), {0x00, 0xEF, 0xCD}}))},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{13}, c.frame.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      // Followed by another frame, so that bytes after it are there too.
      const Bytes after = Encode({1, 2, 3});
      const Decoded got = DecodeInPieces(Concat({c.frame, after}), piece);
      ASSERT_EQ(got.payloads.size(), 2u);
      EXPECT_EQ(got.payloads[1], (Bytes{1, 2, 3}));
      EXPECT_TRUE(got.losses.empty());
    }
  }
  // Bytes that arrive one at a time give the frame once, with its last byte.
  FrameCodec codec;
  CIOBufferHolder accumulator(new CIOBuffer);
  for (std::size_t i = 0; i < whole.size(); ++i) {
    accumulator->AddData(&whole[i], 1);
    CIOBufferHolder out(codec.Decode(accumulator.get()));
    ASSERT_EQ(out != nullptr, i + 1 == whole.size()) << "byte " << i;
  }
  EXPECT_EQ(accumulator->GetUsed(), 0u);
}

TEST(FrameCodec, EachLossIsReportedOnceWithTheRequestItNames) {
  const Bytes good = Encode(CommandPayload(10, 2, {}));
  Bytes damaged = Encode(RandomBytes(500, 9, 30));
  damaged[9 + 4] ^= 0x01;
  struct Case {
    const char* name;
    Bytes bad;
    bool named;
    std::uint64_t losses;
  } cases[] = {
      // Only its mode byte is wrong: read as the scrambled frame it was.
      {"unknown mode over a reply", Frame(7, Scrambled(CommandPayload(11, 42, RandomBytes(14, 30)))), true, 1},
      {"unknown mode over a payload shorter than a command header", Frame(7, RandomBytes(12, 31)), false, 1},
      {"bytes outside any frame", RandomBytes(40, 32, 200), false, 1},
      // Its marker, then the rest of its bytes outside any frame.
      {"announced length above the limit", Concat({kMarker, {1}, U32(0xFFFFFFF0u), Bytes(8, 0)}), false, 2},
      {"damaged compressed data", damaged, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameCodec codec;
    auto accumulator = MakeBuffer(Concat({c.bad, good}));
    CIOBufferHolder out(codec.Decode(accumulator.get()));
    ASSERT_TRUE(out);
    const FrameLosses losses = codec.TakeLosses();
    EXPECT_EQ(losses.total(), c.losses);
    ASSERT_EQ(losses.named.size(), c.named ? 1u : 0u);
    if (c.named) {
      EXPECT_EQ(losses.named[0].commandId, 11u);
      EXPECT_EQ(losses.named[0].requestId, 42u);
    }
    EXPECT_TRUE(codec.TakeLosses().empty()) << "reported once";
    EXPECT_EQ(codec.Dropped(), c.losses);
  }
}

namespace {

// The payload a receiver reads from a frame's wire bytes, or nothing when
// they do not decode (a compressed block whose code stream was written over).
std::optional<Bytes> Reference(std::uint8_t mode, const Bytes& wirePayload) {
  FrameCodec codec;
  CIOBufferHolder out(codec.DecodePayload(MakeBuffer(wirePayload).release(), mode));
  if (!out) return std::nullopt;
  return BufferBytes(*out);
}

}  // namespace

TEST(FrameCodec, NoBytesInsideAWholeFrameCutIt) {
  // Anyone who writes a field of a reply (a chat line, a nickname, a news
  // story) knows the bytes it puts on the wire. Whatever they are, at
  // whatever offset of the payload (its command header's reserved words
  // included), a whole frame is decoded once, whole, and so is the next.
  const std::uint32_t probe = 91234;
  const Bytes probeReply = CommandPayload(15, probe, {});
  const Bytes next = CommandPayload(1, 1, RandomBytes(40, 50));
  struct Shape {
    const char* name;
    Bytes frame;
  } shapes[] = {
      {"plain", Frame(0, CommandPayload(8, 44, RandomBytes(30, 51)))},
      {"scrambled", Encode(CommandPayload(8, 44, RandomBytes(60, 52)))},
      {"compressed", Encode(CommandPayload(8, 44, RandomBytes(400, 53, 20)))},
      // Only its mode byte is wrong: dropped whole, nothing inside it read.
      {"unknown mode", Frame(7, Scrambled(CommandPayload(8, 44, RandomBytes(60, 52))))},
  };
  int checked = 0;
  for (const Shape& shape : shapes) {
    const std::uint8_t mode = shape.frame[4];
    const std::size_t length = shape.frame.size() - 9;
    for (std::size_t offset = 0; offset + 4 <= length; ++offset) {
      // An inner frame that ends inside the frame, one that ends exactly
      // at its end (both readings fit the bytes: the frame's own reading as
      // a reply decides, so its command and request ids, which only the
      // server writes, stay), and a marker alone in its last bytes.
      const std::size_t room = length - offset;
      std::vector<Bytes> plants = {Concat({kMarker, {1}, U32(20)})};
      if (room >= 9) plants.push_back(Concat({kMarker, {1}, U32(static_cast<std::uint32_t>(room - 9))}));
      for (const Bytes& plant : plants) {
        Bytes frame = shape.frame;
        const std::size_t n = std::min(plant.size(), room);
        std::copy(plant.begin(), plant.begin() + static_cast<std::ptrdiff_t>(n),
                  frame.begin() + 9 + static_cast<std::ptrdiff_t>(offset));
        const std::optional<Bytes> expected = Reference(mode, Bytes(frame.begin() + 9, frame.end()));
        const bool endsAtTheEnd = plant.size() == 9 && plant != plants[0];
        if (endsAtTheEnd && mode != 7 && !(expected && expected->size() >= 8 &&
                              std::equal(expected->begin(), expected->begin() + 8, Bytes{8, 0, 0, 0, 44, 0, 0, 0}.begin())))
          continue;  // the plant wrote over the header that makes it the server's reply
        std::vector<Bytes> want;
        if (expected) want.push_back(*expected);
        const std::uint64_t losses = expected ? 0 : 1;  // a damaged block is still one frame
        // Followed by another frame; and alone, until the stall probe's
        // answer comes behind it.
        for (const Bytes& after : {Encode(next), Encode(probeReply)}) {
          std::vector<Bytes> all = want;
          all.push_back(after == Encode(next) ? next : probeReply);
          for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, frame.size() + after.size()}) {
            SCOPED_TRACE(std::string(shape.name) + ", plant of " + std::to_string(n) + " bytes at " +
                         std::to_string(offset) + ", pieces of " + std::to_string(piece));
            const Decoded got = DecodeInPieces(Concat({frame, after}), piece, probe);
            ASSERT_EQ(got.payloads, all);
            ASSERT_EQ(got.losses.total(), losses);
            ++checked;
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

TEST(FrameCodec, AWholeFrameWithBytesThatCouldBeginAnotherWaitsForTheNextBytes) {
  // Nothing decides such a frame until bytes follow its end: it is held,
  // not dropped; a frame without such bytes is delivered at once.
  Bytes planted = Frame(0, CommandPayload(8, 44, RandomBytes(30, 54)));
  const Bytes inner = Concat({kMarker, {1}, U32(20)});
  std::copy(inner.begin(), inner.end(), planted.begin() + 9 + 22);
  FrameCodec codec;
  auto accumulator = MakeBuffer(planted);
  EXPECT_EQ(codec.Decode(accumulator.get()), nullptr);
  EXPECT_NE(codec.UndecidedFrame(), 0u);
  EXPECT_TRUE(codec.TakeLosses().empty());
  const Bytes after = Encode(CommandPayload(15, 5, {}));
  accumulator->AddData(after.data(), static_cast<std::uint32_t>(after.size()));
  CIOBufferHolder first(codec.Decode(accumulator.get()));
  ASSERT_TRUE(first);
  EXPECT_EQ(BufferBytes(*first), Bytes(planted.begin() + 9, planted.end()));
  EXPECT_EQ(codec.UndecidedFrame(), 0u);

  const Bytes plain = Encode(CommandPayload(8, 45, RandomBytes(30, 55)));
  auto alone = MakeBuffer(plain);
  CIOBufferHolder out(codec.Decode(alone.get()));
  EXPECT_TRUE(out) << "no reading but the frame's own: no wait";
}

namespace {

bool Names(const FrameLosses::Named& named, std::uint32_t commandId, std::uint32_t requestId) {
  return named.commandId == commandId && named.requestId == requestId;
}

// A reply payload of `size` bytes in all.
Bytes ReplyOfSize(std::uint32_t commandId, std::uint32_t requestId, std::size_t size, std::uint32_t seed) {
  return CommandPayload(commandId, requestId, RandomBytes(size - 20, seed));
}

}  // namespace

TEST(FrameCodec, ACutReplyIsReadAsAnAnswerOnlyWhereNothingButContentTellsTheCut) {
  // A reply cut short on its way, at every size from 20 to 120 bytes and
  // every cut after its header. On a quiet line only the stall probe's
  // answer comes: inside the announced bytes, ending exactly at their end
  // or running past it, it shows the cut. A push that fills the gap
  // exactly fits a whole reading too. On a line that showed a fault just
  // before, neither is then read: both are reported, and the push after it
  // arrives. On a sound line the reply is what its header says (the bytes
  // are the same as those of a reply whose text ends in a push): it is
  // delivered, and so is the push after it.
  static constexpr std::uint32_t probe = 81234;
  const Bytes probeReply = CommandPayload(15, probe, {});
  const Bytes nextPush = CommandPayload(1, 1, RandomBytes(24, 60));
  int checked = 0;
  for (const bool suspect : {false, true})
    for (std::size_t size = 20; size <= 120; size += 5) {
      const Bytes reply = Encode(ReplyOfSize(11, 42, size, static_cast<std::uint32_t>(61 + size)));
      for (std::size_t keep = 10; keep < reply.size(); ++keep) {
        const std::size_t gap = reply.size() - keep;
        // The reply's command and request came (a compressed block names
        // nothing until it is whole).
        const bool named = reply[4] != 4 && keep - 9 >= 8;
        std::vector<std::pair<Bytes, std::vector<Bytes>>> streams = {
            {Concat({Cut(reply, keep), Encode(probeReply)}), {probeReply}}};
        bool readsAsReply = false;  // the cut reply with the push for its tail
        if (gap >= 9 + 20) {
          const Bytes filler = CommandPayload(1, 1, RandomBytes(gap - 9 - 20, 62));
          const Bytes stream = Concat({Cut(reply, keep), Frame(1, Scrambled(filler)), Encode(nextPush)});
          const std::optional<Bytes> asWhole =
              Reference(reply[4], Bytes(stream.begin() + 9, stream.begin() + reply.size()));
          readsAsReply = asWhole && asWhole->size() >= 8 &&
                         std::equal(asWhole->begin(), asWhole->begin() + 8, Bytes{11, 0, 0, 0, 42, 0, 0, 0}.begin());
          // Cut inside its command header, or a compressed block that does
          // not expand, the reply reads as none: only the cut reading is
          // left, and the push is the server's.
          std::vector<Bytes> want = {filler, nextPush};
          if (readsAsReply) want = suspect ? std::vector<Bytes>{nextPush} : std::vector<Bytes>{*asWhole, nextPush};
          streams.push_back({stream, want});
        }
        for (const auto& [stream, want] : streams) {
          const bool filled = want.back() == nextPush;
          for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, stream.size()}) {
            // On a sound line a frame whose last one to three bytes could
            // begin a marker is not held for the bytes behind it (most
            // texts end in a NUL): a gap that short, filled by a marker's
            // first bytes in a read that ends right there, is read whole.
            // Such reads are left out there.
            if (!suspect && gap <= 3 && (keep + gap) % piece == 0 && piece < stream.size()) continue;
            SCOPED_TRACE(std::string(suspect ? "after a fault: " : "sound line: ") + "reply of " +
                         std::to_string(size) + " bytes, " + std::to_string(gap) + " missing, " +
                         (filled ? "a push fills the gap" : "the probe's answer follows") + ", pieces of " +
                         std::to_string(piece));
            // As a connection reads them: pushes, and replies to the
            // requests it gave out.
            const Decoded got = DecodeInPieces(
                stream, piece, probe,
                [](std::uint32_t command, std::uint32_t request) {
                  return (command == 1 && request == 1) || (command == 11 && request == 42) ||
                         (command == 15 && request == probe);
                },
                suspect);
            ASSERT_EQ(got.payloads, want);
            if (!filled) {
              // The probe's answer proves the cut.
              ASSERT_EQ(got.losses.total(), 1u);
              ASSERT_EQ(got.losses.named.size(), named ? 1u : 0u);
              if (named) {
                EXPECT_TRUE(Names(got.losses.named[0], 11, 42));
              }
            } else if (!readsAsReply) {
              ASSERT_EQ(got.losses.total(), 1u);
            } else if (!suspect) {
              ASSERT_TRUE(got.losses.empty());
            } else {
              // Both readings fit: the reply and the push are both told.
              ASSERT_EQ(got.losses.total(), 2u);
              ASSERT_EQ(got.losses.doubtful.size(), 2u);
              EXPECT_TRUE(Names(got.losses.doubtful[0], 11, 42));
              EXPECT_TRUE(Names(got.losses.doubtful[1], 1, 1));
            }
            ++checked;
          }
        }
      }
    }
  EXPECT_GT(checked, 10000);
}

TEST(FrameCodec, WhereBothReadingsFitTheLineDecides) {
  // The same bytes are a whole reply whose text happens to hold a reply
  // to request 77 at its end, and a reply cut short whose gap the server's
  // reply to request 77 filled exactly. On a sound line the text is only
  // text: the reply is delivered. On a line that showed a fault nothing
  // tells which reading is true: neither the reply nor the inner frame is
  // delivered, each is reported as a doubtful loss naming its request (the
  // inner one whatever it reads as), and the frame behind arrives. A frame
  // that does not read as a reply was cut, on any line.
  const Bytes inner = Encode(CommandPayload(15, 77, {}));
  const auto withTail = [](std::uint8_t mode, std::uint32_t commandId, const Bytes& tail) {
    Bytes wirePayload = Scrambled(ReplyOfSize(commandId, 44, 40 + tail.size(), 63));
    std::copy(tail.begin(), tail.end(), wirePayload.end() - static_cast<std::ptrdiff_t>(tail.size()));
    return Frame(mode, wirePayload);
  };
  Bytes noise = inner;  // a frame start whose payload reads as no reply
  std::fill(noise.begin() + 9, noise.end(), 0x5A);
  const Bytes next = CommandPayload(10, 2, RandomBytes(8, 64));
  const auto whole = [](const Bytes& frame) { return Reference(1, Bytes(frame.begin() + 9, frame.end())).value(); };
  struct Case {
    const char* name;
    Bytes frame;
    bool suspect;
    std::vector<Bytes> delivered;  // before `next`
    std::size_t doubtful;          // named ones (the noise names what its bytes say)
    std::uint64_t losses;
  } cases[] = {
      {"sound line, reply ending in a reply", withTail(1, 8, inner), false, {}, 0, 0},
      {"sound line, reply ending in a frame of noise", withTail(1, 8, noise), false, {}, 0, 0},
      {"sound line, noise ending in a reply",
       withTail(1, 0x7FFF1234, inner),
       false,
       {CommandPayload(15, 77, {})},
       0,
       1},
      {"after a fault, reply ending in a reply", withTail(1, 8, inner), true, {}, 2, 2},
      {"after a fault, reply ending in a frame of noise", withTail(1, 8, noise), true, {}, 2, 2},
      {"after a fault, noise ending in a reply",
       withTail(1, 0x7FFF1234, inner),
       true,
       {CommandPayload(15, 77, {})},
       0,
       1},
  };
  cases[0].delivered = {whole(cases[0].frame)};
  cases[1].delivered = {whole(cases[1].frame)};
  for (const Case& c : cases)
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, c.frame.size() + 40}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      const Decoded got = DecodeInPieces(Concat({c.frame, Encode(next)}), piece, 0, {}, c.suspect);
      std::vector<Bytes> want = c.delivered;
      want.push_back(next);
      EXPECT_EQ(got.payloads, want);
      EXPECT_EQ(got.losses.total(), c.losses);
      ASSERT_EQ(got.losses.doubtful.size(), c.doubtful);
      if (c.doubtful != 0) {
        EXPECT_TRUE(Names(got.losses.doubtful[0], 8, 44));
      }
      if (c.doubtful > 1 && c.frame == cases[3].frame) {
        EXPECT_TRUE(Names(got.losses.doubtful[1], 15, 77));
      }
    }
}

TEST(FrameCodec, AFaultIsRememberedForAWhileOnly) {
  // Content that lands a chain at a reply's end costs nothing on a sound
  // line, is held in doubt for a while after the line showed a fault, and
  // costs nothing again once that fault is old.
  Bytes wirePayload = Scrambled(ReplyOfSize(8, 44, 40 + 29, 70));
  const Bytes inner = Encode(CommandPayload(1, 1, {}));
  std::copy(inner.begin(), inner.end(), wirePayload.end() - static_cast<std::ptrdiff_t>(inner.size()));
  const Bytes reply = Frame(1, wirePayload);
  const Bytes next = Encode(CommandPayload(10, 2, RandomBytes(8, 71)));
  std::uint64_t now = 5000;
  FrameCodec codec;
  codec.SetClock([&now] { return now; });
  const auto delivered = [&codec](const Bytes& stream) {
    auto accumulator = MakeBuffer(stream);
    std::size_t n = 0;
    while (CIOBufferHolder out{codec.Decode(accumulator.get())}) ++n;
    codec.TakeLosses();
    return n;
  };
  EXPECT_FALSE(codec.LineSuspect());
  EXPECT_EQ(delivered(Concat({reply, next})), 2u);
  // Bytes outside any frame are the line's fault.
  EXPECT_EQ(delivered(Concat({RandomBytes(20, 72, 200), next})), 1u);
  EXPECT_TRUE(codec.LineSuspect());
  now += FrameCodec::kFaultMemoryMs - 1;
  EXPECT_EQ(delivered(Concat({reply, next})), 1u) << "the reply in doubt";
  now += 1;
  EXPECT_FALSE(codec.LineSuspect());
  EXPECT_EQ(delivered(Concat({reply, next})), 2u);
}

TEST(FrameCodec, AFrameOfAnUnknownModeIsDroppedWholeAndItsInsideNeverRead) {
  // Only its mode byte is wrong: a frame inside it that answers request 77
  // and ends where it ends, or inside it, stays content. Its own header
  // still names its request; the frame behind it arrives.
  const Bytes inner = Encode(CommandPayload(15, 77, {}));
  const Bytes next = CommandPayload(10, 2, RandomBytes(8, 65));
  for (const std::size_t after : {std::size_t{0}, std::size_t{12}}) {
    Bytes wirePayload = Scrambled(ReplyOfSize(8, 44, 40 + inner.size() + after, 66));
    std::copy(inner.begin(), inner.end(), wirePayload.end() - static_cast<std::ptrdiff_t>(inner.size() + after));
    const Bytes frame = Frame(7, wirePayload);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, frame.size() + 40}) {
      SCOPED_TRACE("inner frame ending " + std::to_string(after) + " bytes before the end, pieces of " +
                   std::to_string(piece));
      const Decoded got = DecodeInPieces(Concat({frame, Encode(next)}), piece);
      EXPECT_EQ(got.payloads, std::vector<Bytes>{next});
      ASSERT_EQ(got.losses.total(), 1u);
      ASSERT_EQ(got.losses.named.size(), 1u);
      EXPECT_TRUE(Names(got.losses.named[0], 8, 44));
    }
  }
}

TEST(FrameCodec, TheProbesAnswerShowsACutBehindAnyNumberOfFrames) {
  // After a cut, however many frames come before the probe's answer inside
  // the bytes the cut frame announced, the answer shows the cut and every
  // frame arrives; the bytes come in reads of every size.
  const std::uint32_t probe = 51234;
  const Bytes probeReply = CommandPayload(15, probe, {});
  Bytes stream = Cut(Frame(1, Scrambled(ReplyOfSize(11, 42, 200000, 67))), 9 + 40);
  const std::size_t empties = 10000;
  for (std::size_t i = 0; i < empties; ++i) stream = Concat({stream, Frame(1, {})});
  stream = Concat({stream, Encode(probeReply)});
  for (const std::size_t piece : {std::size_t{1}, std::size_t{4096}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    const Decoded got = DecodeInPieces(stream, piece, probe);
    ASSERT_EQ(got.payloads.size(), empties + 1);
    EXPECT_EQ(got.payloads.back(), probeReply);
    ASSERT_EQ(got.losses.total(), 1u);
    ASSERT_EQ(got.losses.named.size(), 1u);
    EXPECT_TRUE(Names(got.losses.named[0], 11, 42));
  }
}

TEST(FrameCodec, AHeldFrameIsDecidedOnWhatCameWhenTheProbeGoesUnanswered) {
  // All its bytes came, nothing follows, and the server does not answer
  // the probe: the frame is judged as if a frame followed. One whose own
  // bytes are still coming keeps waiting.
  Bytes planted = Frame(0, CommandPayload(8, 44, RandomBytes(30, 68)));
  const Bytes marker = Concat({kMarker, {1}, U32(20)});
  std::copy(marker.begin(), marker.end(), planted.begin() + 9 + 22);
  {
    FrameCodec codec;
    auto accumulator = MakeBuffer(planted);
    EXPECT_EQ(codec.Decode(accumulator.get()), nullptr);
    const std::uint64_t held = codec.UndecidedFrame();
    ASSERT_NE(held, 0u);
    codec.DecideHeld(held);
    CIOBufferHolder out(codec.Decode(accumulator.get()));
    ASSERT_TRUE(out);
    EXPECT_EQ(BufferBytes(*out), Bytes(planted.begin() + 9, planted.end()));
  }
  for (const bool suspect : {false, true}) {
    // Both readings fit: decided, and delivered on a sound line, neither
    // delivered on one that showed a fault.
    SCOPED_TRACE(suspect ? "after a fault" : "sound line");
    const Bytes inner = Encode(CommandPayload(15, 77, {}));
    Bytes wirePayload = Scrambled(ReplyOfSize(8, 44, 40 + inner.size(), 69));
    std::copy(inner.begin(), inner.end(), wirePayload.end() - static_cast<std::ptrdiff_t>(inner.size()));
    FrameCodec codec;
    codec.SetClock([] { return std::uint64_t{1000}; });
    if (suspect) codec.NoteLineFault();
    auto accumulator = MakeBuffer(Frame(1, wirePayload));
    EXPECT_EQ(codec.Decode(accumulator.get()), nullptr);
    codec.DecideHeld(codec.UndecidedFrame());
    CIOBufferHolder out(codec.Decode(accumulator.get()));
    EXPECT_EQ(out != nullptr, !suspect);
    EXPECT_EQ(codec.TakeLosses().doubtful.size(), suspect ? 2u : 0u);
    EXPECT_EQ(accumulator->GetUsed(), 0u);
  }
  {
    FrameCodec codec;
    auto accumulator = MakeBuffer(Cut(planted, planted.size() - 1));
    EXPECT_EQ(codec.Decode(accumulator.get()), nullptr);
    codec.DecideHeld(codec.UndecidedFrame());
    EXPECT_EQ(codec.Decode(accumulator.get()), nullptr);
    EXPECT_TRUE(codec.TakeLosses().empty()) << "its rest may still come";
    accumulator->AddData(&planted.back(), 1);
    codec.DecideHeld(codec.UndecidedFrame());
    EXPECT_TRUE(CIOBufferHolder(codec.Decode(accumulator.get())));
  }
}

TEST(FrameCodec, AFrameThatNeverEndsIsCutWhereTheFramesBehindItBegin) {
  // A reply whose header announces the frame limit over its own payload,
  // and nothing more of it: every later frame comes inside the bytes it
  // announced, and the server leaves the probe unanswered. Frames behind
  // it that the connection could get show it cut; they arrive and the
  // loss is told. Frames that read as nothing decide nothing.
  Bytes endless = Encode(ReplyOfSize(11, 42, 300, 140));
  ASSERT_EQ(endless[4], 4) << "a reply that long goes compressed";
  const Bytes limit = U32(wire::kMaxPayloadSize);
  std::copy(limit.begin(), limit.end(), endless.begin() + 5);
  const Bytes push = CommandPayload(1, 1, RandomBytes(16, 141));
  const Bytes stray = CommandPayload(99, 7, RandomBytes(16, 142));
  struct Case {
    const char* name;
    Bytes behind;
    std::vector<Bytes> delivered;
  } cases[] = {
      {"pushes came behind it", Concat({Encode(push), Encode(push), Encode(push)}), {push, push, push}},
      {"frames of no reply came behind it", Concat({Encode(stray), Encode(stray)}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameCodec codec;
    auto accumulator = MakeBuffer(Concat({endless, c.behind}));
    EXPECT_EQ(codec.Decode(accumulator.get()), nullptr);
    const std::uint64_t held = codec.UndecidedFrame();
    ASSERT_NE(held, 0u);
    EXPECT_EQ(codec.Decode(accumulator.get()), nullptr) << "held until the probe had its time";
    codec.DecideHeld(held);
    std::vector<Bytes> got;
    while (CIOBuffer* payload = codec.Decode(accumulator.get())) {
      got.push_back(BufferBytes(*payload));
      payload->Release();
    }
    EXPECT_EQ(got, c.delivered);
    const FrameLosses losses = codec.TakeLosses();
    if (c.delivered.empty()) {
      EXPECT_TRUE(losses.empty());
      EXPECT_NE(codec.UndecidedFrame(), 0u);
    } else {
      // Its names are inside the compressed block it never finished.
      EXPECT_EQ(losses.total(), 1u);
      EXPECT_EQ(codec.UndecidedFrame(), 0u);
    }
  }
}

TEST(FrameCodec, AWholeFrameBetweenTwoCutOnesArrives) {
  // Good pushes, each followed by a reply cut short whose announced end
  // lands inside the next cut reply: in reads of every size, every push
  // arrives and every cut reply is reported once, naming its request.
  const std::uint32_t probe = 61234;
  Bytes stream;
  std::vector<Bytes> pushes;
  for (std::uint32_t i = 0; i < 7; ++i) {
    pushes.push_back(CommandPayload(1, 1, RandomBytes(16, 80 + i)));
    stream = Concat({stream, Encode(pushes.back()), Cut(Encode(ReplyOfSize(11, 42 + i, 80, 90 + i)), 9 + 20)});
  }
  stream = Concat({stream, Encode(CommandPayload(15, probe, {}))});
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, stream.size()}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    const Decoded got = DecodeInPieces(stream, piece, probe);
    std::vector<Bytes> want = pushes;
    want.push_back(CommandPayload(15, probe, {}));
    EXPECT_EQ(got.payloads, want);
    ASSERT_EQ(got.losses.named.size(), 7u);
    for (std::uint32_t i = 0; i < 7; ++i) EXPECT_TRUE(Names(got.losses.named[i], 11, 42 + i));
  }
}

TEST(FrameCodec, AGapOfOneToThreeBytesLosesNoWholeFrame) {
  // A reply short of its last one to three bytes, the next frame's first
  // bytes in their place, in a read that ends there. On a sound line the
  // reply is delivered as it reads (nothing yet shows the cut), and the
  // next frame is read from its true start once the bytes behind show it;
  // on a line that showed a fault the reply waits for the byte behind it
  // and is cut. Either way every whole frame after it arrives.
  const Bytes next = CommandPayload(10, 2, RandomBytes(30, 110));
  const Bytes last = CommandPayload(1, 1, RandomBytes(12, 111));
  for (const bool suspect : {false, true})
    for (std::size_t gap = 1; gap <= 3; ++gap) {
      SCOPED_TRACE(std::string(suspect ? "after a fault" : "sound line") + ", " + std::to_string(gap) +
                   " byte(s) missing");
      const Bytes reply = Encode(ReplyOfSize(11, 42, 40, 112));
      const Bytes stream = Concat({Cut(reply, reply.size() - gap), Encode(next), Encode(last)});
      FrameCodec codec;
      codec.SetClock([] { return std::uint64_t{1000}; });
      if (suspect) codec.NoteLineFault();
      CIOBufferHolder accumulator(new CIOBuffer);
      std::vector<Bytes> got;
      const auto feed = [&](std::size_t from, std::size_t to) {
        accumulator->AddData(stream.data() + from, static_cast<std::uint32_t>(to - from));
        while (CIOBuffer* payload = codec.Decode(accumulator.get())) {
          got.push_back(BufferBytes(*payload));
          payload->Release();
        }
      };
      feed(0, reply.size());
      feed(reply.size(), stream.size());
      ASSERT_GE(got.size(), 2u);
      EXPECT_EQ(std::vector<Bytes>(got.end() - 2, got.end()), (std::vector<Bytes>{next, last}));
      EXPECT_EQ(got.size(), suspect ? 2u : 3u);
      EXPECT_TRUE(codec.LineSuspect());
      if (suspect) {
        const FrameLosses losses = codec.TakeLosses();
        ASSERT_EQ(losses.named.size(), 1u);
        EXPECT_TRUE(Names(losses.named[0], 11, 42));
      }
    }
}

TEST(FrameCodec, AFrameThatStalledWhileAProbeWasOutWaitsForItsAnswer) {
  // A reply whose bytes stopped; the probe sent then; what fills its gap
  // exactly is its answer with a damaged mode byte, or a frame that reads
  // as nothing. Never is the reply delivered with those bytes for its
  // fields: the damaged answer still names the probe, and a probe left
  // unanswered is the line's fault, after which both readings are doubt.
  static constexpr std::uint32_t probe = 0x9ABCDEF1u;
  const Bytes reply = Encode(ReplyOfSize(11, 42, 90, 120));
  const std::size_t keep = 9 + 40;
  const std::size_t gap = reply.size() - keep;
  Bytes answer = Frame(7, Scrambled(CommandPayload(15, probe, RandomBytes(gap - 9 - 20, 121))));
  Bytes noise = Frame(1, Bytes(gap - 9, 0x5A));
  const Bytes next = CommandPayload(1, 1, RandomBytes(16, 122));
  const auto readsAsReply = [](std::uint32_t command, std::uint32_t request) {
    return (command == 1 && request == 1) || (command == 11 && request == 42) || (command == 15 && request == probe);
  };
  for (const Bytes* filler : {&answer, &noise}) {
    SCOPED_TRACE(filler == &answer ? "the answer, its mode damaged" : "a frame of noise");
    FrameCodec codec;
    codec.SetClock([] { return std::uint64_t{1000}; });
    codec.SetReplyCheck(readsAsReply);
    auto accumulator = MakeBuffer(Cut(reply, keep));
    EXPECT_EQ(codec.Decode(accumulator.get()), nullptr);
    codec.ExpectProbe(probe, true);
    const Bytes rest = Concat({*filler, Encode(next)});
    accumulator->AddData(rest.data(), static_cast<std::uint32_t>(rest.size()));
    std::vector<Bytes> got;
    for (int round = 0; round < 2; ++round) {
      while (CIOBuffer* payload = codec.Decode(accumulator.get())) {
        got.push_back(BufferBytes(*payload));
        payload->Release();
      }
      // The probe goes unanswered.
      if (const std::uint64_t held = codec.UndecidedFrame()) codec.DecideHeld(held);
    }
    EXPECT_EQ(got, std::vector<Bytes>{next});
    const FrameLosses losses = codec.TakeLosses();
    const bool told = (!losses.named.empty() && Names(losses.named[0], 11, 42)) ||
                      (!losses.doubtful.empty() && Names(losses.doubtful[0], 11, 42));
    EXPECT_TRUE(told);
  }
}

TEST(FrameCodec, AFrameWhoseBytesStoppedIsDecidedOnWhatCame) {
  // The bytes of a reply stop and the server leaves the probe unanswered:
  // the reply's request is told that its answer may be lost, once, and the
  // frame stays in front for its rest. Where frames came from inside it and
  // hold over every byte that came, they show it cut and arrive.
  const Bytes reply = Frame(1, Scrambled(ReplyOfSize(11, 42, 300, 130)));
  const Bytes push = CommandPayload(1, 1, RandomBytes(16, 131));
  struct Case {
    const char* name;
    Bytes after;  // what came behind the cut
    std::vector<Bytes> delivered;
  } cases[] = {
      {"nothing came behind it", {}, {}},
      {"pushes came behind it", Concat({Encode(push), Encode(push)}), {push, push}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameCodec codec;
    auto accumulator = MakeBuffer(Concat({Cut(reply, 9 + 40), c.after}));
    EXPECT_EQ(codec.Decode(accumulator.get()), nullptr);
    codec.ExpectProbe(0x80001234u, true);
    EXPECT_EQ(codec.Decode(accumulator.get()), nullptr);
    EXPECT_TRUE(codec.TakeLosses().empty()) << "nothing decided before the probe's time";
    codec.DecideStalled();
    std::vector<Bytes> got;
    while (CIOBuffer* payload = codec.Decode(accumulator.get())) {
      got.push_back(BufferBytes(*payload));
      payload->Release();
    }
    EXPECT_EQ(got, c.delivered);
    EXPECT_TRUE(codec.LineSuspect());
    const FrameLosses losses = codec.TakeLosses();
    ASSERT_EQ(losses.doubtful.size(), 1u);
    EXPECT_TRUE(Names(losses.doubtful[0], 11, 42));
    EXPECT_TRUE(losses.named.empty()) << "told once";
    EXPECT_EQ(accumulator->GetUsed() == 0, !c.delivered.empty());
    codec.DecideStalled();
    while (CIOBufferHolder more{codec.Decode(accumulator.get())}) {
    }
    EXPECT_TRUE(codec.TakeLosses().empty()) << "told once";
  }
}

TEST(FrameCodec, TheReplyToARequestOfTheCallersInsideAFrameShowsItCut) {
  // Nobody outside knows the ids the caller gave out: a frame that answers
  // one of them, inside another frame's announced bytes, proves that frame
  // cut at once, as a probe's answer would, on any line: no probe is
  // needed, and nothing waits for the cut frame's announced bytes.
  const Bytes own = CommandPayload(11, 43, RandomBytes(30, 140));
  const Bytes push = CommandPayload(1, 1, RandomBytes(8, 141));
  const Bytes cutPayload = CommandPayload(11, 42, RandomBytes(12, 142));
  const Bytes cut = Concat({kMarker, {0}, U32(static_cast<std::uint32_t>(cutPayload.size() + 400)), cutPayload});
  struct Case {
    const char* name;
    Bytes stream;
    std::vector<Bytes> delivered;
  } cases[] = {
      {"the reply right after the cut", Concat({cut, Encode(own)}), {own}},
      {"a push, then the reply", Concat({cut, Encode(push), Encode(own)}), {push, own}},
  };
  const auto ownCheck = [](std::uint32_t command, std::uint32_t request) { return command == 11 && request == 43; };
  for (const Case& c : cases)
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, c.stream.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      FrameCodec codec;
      codec.SetOwnCheck(ownCheck);
      CIOBufferHolder accumulator(new CIOBuffer);
      std::vector<Bytes> got;
      FrameLosses losses;
      for (std::size_t at = 0; at < c.stream.size(); at += piece) {
        accumulator->AddData(c.stream.data() + at, static_cast<std::uint32_t>(std::min(piece, c.stream.size() - at)));
        while (CIOBuffer* payload = codec.Decode(accumulator.get())) {
          got.push_back(BufferBytes(*payload));
          payload->Release();
        }
        const FrameLosses taken = codec.TakeLosses();
        losses.named.insert(losses.named.end(), taken.named.begin(), taken.named.end());
        losses.doubtful.insert(losses.doubtful.end(), taken.doubtful.begin(), taken.doubtful.end());
      }
      EXPECT_EQ(got, c.delivered);
      ASSERT_EQ(losses.named.size(), 1u);
      EXPECT_TRUE(Names(losses.named[0], 11, 42));
      EXPECT_TRUE(losses.doubtful.empty());
      EXPECT_EQ(accumulator->GetUsed(), 0u);
    }
}
