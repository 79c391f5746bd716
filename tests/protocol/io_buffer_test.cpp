/*
 * Checks CIOBuffer, a reference-counted byte queue: appends go to the end, reads move a read
 * position inside the held bytes, and Consume or SplitFront takes bytes off the front. GetBuffer
 * and GetUsed describe the held bytes, read or not, while GetReadPosition counts from the start of
 * them. The tests pin the growth formula, the byte form of appended values, what a short read
 * leaves behind, and when the block is reused, replaced or handed on.
 */
#include "protocol/io_buffer.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <random>

#include "tests/protocol/protocol_test_util.h"

using namespace prototest;

namespace {

// A shortage must come as a CException with this place and this text; block reads are held to
// GetData as their place too. Another exception type is not caught here and fails the test by
// itself.
void ExpectShortage(const std::function<void()>& read, const std::string& message) {
  try {
    read();
    FAIL() << "no exception";
  } catch (const SOCKETSERVER::CException& e) {
    EXPECT_EQ(e.GetWhere(), "CIOBuffer::GetData");
    EXPECT_EQ(e.GetMessage(), message);
  }
}

}  // namespace

TEST(IOBuffer, NewBufferHoldsOnePageAndOneReference) {
  // The holder takes over the reference that new gives; one that added its own would show 2 below.
  CIOBufferHolder b(new CIOBuffer);
  EXPECT_EQ(b->GetCapacity(), 4096u);
  EXPECT_EQ(b->GetUsed(), 0u);
  EXPECT_EQ(b->GetReadPosition(), 0u);
  EXPECT_EQ(b->GetRefCount(), 1);
  EXPECT_EQ(b->GetFrameMode(), 0);
}

TEST(IOBuffer, GrowsToAtLeastTwiceTheNeedRoundedPastAPage) {
  // Pages after growth are need * 2 / 4096 + 1 in whole numbers: 5000 gives 10000 / 4096 + 1 = 3
  // pages, 6144 gives 3 + 1 = 4. In the last row the first append already grows to 24576 / 4096 +
  // 1 = 7 pages, 28672 bytes, and the extra byte fits without another growth.
  struct Case {
    std::uint32_t first, second, capacity;
  } cases[] = {
      {4096, 0, 4096},     // a full page does not grow
      {4096, 1, 12288},    // one byte more: (4097 * 2) / 4096 + 1 pages
      {5000, 0, 12288},
      {6144, 0, 16384},
      {12288, 1, 28672},
  };
  for (const Case& c : cases) {
    CIOBufferHolder b(new CIOBuffer);
    const Bytes first = RandomBytes(c.first, 7);
    ASSERT_TRUE(b->AddData(first.data(), c.first));
    const Bytes second(c.second, 0xEE);
    ASSERT_TRUE(b->AddData(second.data(), c.second));
    EXPECT_EQ(b->GetCapacity(), c.capacity) << c.first << "+" << c.second;
    EXPECT_EQ(BufferBytes(*b), Concat({first, second})) << "content kept across growth";
  }
}

TEST(IOBuffer, GrowthBeyondTheLimitFailsAndKeepsTheContent) {
  LogCapture log;
  CIOBufferHolder b(new CIOBuffer);
  // Held before the refused growths: the failures below, false from Reserve and null from Extend,
  // must leave these four bytes as they are.
  b->AddData(std::uint32_t{0x11223344});
  EXPECT_FALSE(b->Reserve(0xFFFFFFFFu));
  EXPECT_FALSE(b->Reserve(CIOBuffer::kMaxUsed));
  EXPECT_EQ(b->Extend(0xFFFFFFF0u), nullptr);
  EXPECT_EQ(BufferBytes(*b), U32(0x11223344));
  EXPECT_NE(log.Text().find("Memory ERROR! Expand buffer VirtualAlloc"), std::string::npos);
}

TEST(IOBuffer, AppendsMemoryImagesAndTerminatedTexts) {
  CIOBufferHolder b(new CIOBuffer);
  EXPECT_TRUE(b->AddData(nullptr, 0));
  EXPECT_EQ(b->GetUsed(), 0u);
  b->AddData(std::int32_t{-2});
  b->AddByte(0x7F);
  b->AddData(1.5);
  b->AddString("");
  b->AddString("Привет");
  b->AddBlock(ByteBlock{{1, 2, 3}});
  // Little-endian images without padding or type marks: -2 is fe ff ff ff, 1.5 a double of eight
  // bytes. A text is one windows-1251 byte a letter and then a zero, so the empty one is a lone
  // 00; a block is a four-byte length, 03 00 00 00, then its bytes.
  EXPECT_EQ(ToHex(BufferBytes(*b)),
            "fe ff ff ff 7f 00 00 00 00 00 00 f8 3f 00 cf f0 e8 e2 e5 f2 00 03 00 00 00 01 02 03");
}

TEST(IOBuffer, ReadsBackWhatWasAppended) {
  CIOBufferHolder b(new CIOBuffer);
  b->AddData(std::int32_t{-2});
  b->AddString("Привет");
  b->AddString("");
  b->AddBlock(ByteBlock{{9, 8}});
  std::int32_t i = 0;
  // The "x" is there so that reading an empty text has to overwrite something.
  std::string text, empty = "x";
  ByteBlock block;
  // Nothing in the bytes names a type, so the reads must follow the order of the appends.
  b->GetData(i);
  b->GetData(text);
  b->GetData(empty);
  EXPECT_TRUE(b->GetBlock(block));
  EXPECT_EQ(i, -2);
  EXPECT_EQ(text, "Привет");
  EXPECT_EQ(empty, "");
  EXPECT_EQ(block.bytes, Bytes({9, 8}));
  EXPECT_EQ(b->GetRemaining(), 0u);
}

TEST(IOBuffer, ShortReadsThrowAndConsumeNothing) {
  auto b = MakeBuffer({1, 2, 3});
  std::uint32_t v = 0;
  ExpectShortage([&] { b->GetData(v); }, "Not enough data in buffer");
  EXPECT_EQ(b->GetReadPosition(), 0u);

  // Without a zero byte no text can end inside the held bytes, so both letters stay unread.
  auto text = MakeBuffer({'a', 'b'});  // no terminator
  std::string s;
  ExpectShortage([&] { text->GetData(s); }, "String greater than buffer. Not enough data in buffer");
  EXPECT_EQ(text->GetReadPosition(), 0u);

  auto whole = MakeBuffer({'a', 'b', 0});
  whole->GetData(s);
  EXPECT_EQ(s, "ab");
  EXPECT_EQ(whole->GetRemaining(), 0u);
}

TEST(IOBuffer, BlocksOfZeroLengthAndBlocksLongerThanTheBytes) {
  auto zero = MakeBuffer(U32(0));
  // Starts filled: a zero length returns false, but still empties the block and uses up its four
  // length bytes.
  ByteBlock block{{5}};
  EXPECT_FALSE(zero->GetBlock(block));
  EXPECT_TRUE(block.bytes.empty());
  EXPECT_EQ(zero->GetReadPosition(), 4u);

  // A length of 4 GB with two bytes behind it: refused before any allocation.
  auto hostile = MakeBuffer(Concat({U32(0xFFFFFFF0u), {1, 2}}));
  // The length word itself was there to read, yet the position must be 0 afterwards, so a failed
  // block read does not use up its length.
  ExpectShortage([&] { hostile->GetBlock(block); }, "Not enough data in buffer");
  EXPECT_EQ(hostile->GetReadPosition(), 0u);
}

TEST(IOBuffer, ConsumeMovesTheReadPositionBackNotBelowZero) {
  // Consume counts from the front of the held bytes, not from the read position, which drops by
  // the same amount: 8 - 5 = 3, while 3 - 5 stops at 0 and two unread bytes go with the front.
  struct Case {
    std::uint32_t read, consume, expectRead;
  } cases[] = {{3, 5, 0}, {8, 5, 3}, {0, 0, 0}, {20, 20, 0}};
  for (const Case& c : cases) {
    auto b = MakeBuffer(RandomBytes(20, 1));
    Bytes sink(c.read);
    b->GetData(sink.data(), c.read);
    b->Consume(c.consume);
    EXPECT_EQ(b->GetReadPosition(), c.expectRead) << c.read << " " << c.consume;
    EXPECT_EQ(b->GetUsed(), 20 - c.consume);
  }
}

// Taking bytes off the front moves nothing (a reader that takes thousands of
// frames off one read pays for each frame alone); an append that needs the
// room reuses the front before the block grows.
TEST(IOBuffer, ConsumingMovesNoByteAndAppendsReuseTheFrontBeforeGrowing) {
  const Bytes all = RandomBytes(4096, 5);
  auto b = MakeBuffer(all);
  const std::uint8_t* first = b->GetBuffer();
  b->Consume(1000);
  EXPECT_EQ(b->GetBuffer(), first + 1000) << "the bytes behind stay where they are";
  b->Consume(96);
  EXPECT_EQ(b->GetBuffer(), first + 1096);

  // 1000 + 96 bytes are gone from the front of a full page, so 3000 are held and 1096 more make
  // exactly 4096.
  const Bytes more = RandomBytes(1096, 6);
  ASSERT_TRUE(b->AddData(more.data(), 1096));
  EXPECT_EQ(b->GetCapacity(), 4096u) << "the consumed front took the append";
  EXPECT_EQ(BufferBytes(*b), Concat({Bytes(all.begin() + 1096, all.end()), more}));
  ASSERT_TRUE(b->AddByte(1));
  EXPECT_EQ(b->GetCapacity(), 12288u) << "full: only now it grows";

  b->Consume(b->GetUsed());
  EXPECT_EQ(b->GetUsed(), 0u);
  ASSERT_TRUE(b->AddData(more.data(), 100));
  EXPECT_EQ(BufferBytes(*b), Bytes(more.begin(), more.begin() + 100));
}

// Appends, reads, front removals and splits in a random mix, against a
// plain byte queue: every byte stays in its place and order whether the
// front is reused, moved or grown past.
TEST(IOBuffer, MixedAppendsAndFrontRemovalsKeepEveryByteInOrder) {
  std::mt19937 rng(11);
  CIOBufferHolder b(new CIOBuffer);
  // The model holds what the buffer should hold, bytes already read included; read is the expected
  // read position in it. next counts on across appends, so a lost or shifted byte shows as a break
  // in the sequence.
  std::deque<std::uint8_t> model;
  std::uint32_t read = 0;
  std::uint8_t next = 0;
  for (int step = 0; step < 3000; ++step) {
    switch (rng() % 5) {
      case 0:
      case 1: {  // an append of up to 6000 bytes
        Bytes add(rng() % 6000);
        for (std::uint8_t& x : add) x = next++;
        ASSERT_TRUE(b->AddData(add.data(), static_cast<std::uint32_t>(add.size())));
        model.insert(model.end(), add.begin(), add.end());
        break;
      }
      case 2: {  // a read
        // Capped at what is unread, since a longer read would throw.
        const std::uint32_t n = std::min<std::uint32_t>(rng() % 300, b->GetRemaining());
        Bytes got(n);
        b->GetData(got.data(), n);
        ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin() + read)) << "step " << step;
        read += n;
        break;
      }
      case 3: {  // a front removal
        // The + 1 lets n reach the whole content and keeps the modulus off zero when the model is
        // empty.
        const std::uint32_t n = static_cast<std::uint32_t>(rng() % (model.size() + 1));
        b->Consume(n);
        model.erase(model.begin(), model.begin() + n);
        read = read > n ? read - n : 0;
        break;
      }
      default: {  // a split of the front
        const std::uint32_t n = static_cast<std::uint32_t>(rng() % (model.size() + 1));
        CIOBufferHolder front(b->SplitFront(n));
        ASSERT_TRUE(front);
        ASSERT_EQ(BufferBytes(*front), Bytes(model.begin(), model.begin() + n)) << "step " << step;
        model.erase(model.begin(), model.begin() + n);
        // Unlike Consume, a split does not subtract n: the position stays and is only cut to what
        // is left. With 100 held and 80 read, a split of 30 leaves it at 70.
        read = std::min<std::uint32_t>(read, static_cast<std::uint32_t>(model.size()));
        break;
      }
    }
    ASSERT_EQ(b->GetUsed(), model.size()) << "step " << step;
    ASSERT_EQ(b->GetReadPosition(), read) << "step " << step;
    ASSERT_LE(b->GetUsed(), b->GetCapacity());
    ASSERT_TRUE(std::equal(model.begin(), model.end(), b->GetBuffer())) << "step " << step;
  }
}

TEST(IOBuffer, SplitFrontAndClone) {
  const Bytes all = RandomBytes(20, 3);
  auto b = MakeBuffer(all);
  std::uint8_t skip[2];
  b->GetData(skip, 2);
  CIOBufferHolder front(b->SplitFront(9));
  EXPECT_EQ(BufferBytes(*front), Bytes(all.begin(), all.begin() + 9));
  EXPECT_EQ(front->GetReadPosition(), 0u);
  EXPECT_EQ(BufferBytes(*b), Bytes(all.begin() + 9, all.end()));
  EXPECT_EQ(b->GetReadPosition(), 2u) << "the split buffer's read position is not touched";

  // The clone starts unread, although b itself stands at 2.
  CIOBufferHolder copy(b->Clone());
  EXPECT_EQ(BufferBytes(*copy), BufferBytes(*b));
  EXPECT_EQ(copy->GetReadPosition(), 0u);

  // A front that is most of the bytes (a large reply gathered from many
  // reads) leaves with the block, not as a copy; the few bytes behind it
  // move, and the buffer goes on as before.
  const Bytes large = RandomBytes(10000, 4);
  auto big = MakeBuffer(large);
  big->GetData(skip, 2);
  // GetBuffer is the start of the held bytes, so the two bytes just read do not shift it.
  const std::uint8_t* before = big->GetBuffer();
  CIOBufferHolder reply(big->SplitFront(9000));
  EXPECT_EQ(reply->GetBuffer(), before) << "the front was copied";
  EXPECT_EQ(BufferBytes(*reply), Bytes(large.begin(), large.begin() + 9000));
  EXPECT_EQ(reply->GetReadPosition(), 0u);
  EXPECT_EQ(BufferBytes(*big), Bytes(large.begin() + 9000, large.end()));
  EXPECT_EQ(big->GetReadPosition(), 2u);
  // 1000 left and 5000 added make 6000; the append shows that the buffer has a working block of
  // its own after giving the old one away.
  ASSERT_TRUE(big->AddData(large.data(), 5000));
  EXPECT_EQ(big->GetUsed(), 6000u);
  EXPECT_TRUE(std::equal(large.begin(), large.begin() + 5000, big->GetBuffer() + 1000));
}

TEST(IOBuffer, ReferenceCountDeletesWithTheLastRelease) {
  // A raw pointer, since a holder would release once more at scope end. After the second Release
  // it points to a deleted object and must not be used.
  auto* b = new CIOBuffer;
  b->AddRef();
  EXPECT_EQ(b->GetRefCount(), 2);
  b->Release();
  EXPECT_EQ(b->GetRefCount(), 1);
  b->Release();  // deleted here; the sanitizer build reports a leak otherwise
}
