#include "protocol/io_buffer.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/protocol/protocol_test_util.h"

using namespace prototest;

namespace {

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
  CIOBufferHolder b(new CIOBuffer);
  EXPECT_EQ(b->GetCapacity(), 4096u);
  EXPECT_EQ(b->GetUsed(), 0u);
  EXPECT_EQ(b->GetReadPosition(), 0u);
  EXPECT_EQ(b->GetRefCount(), 1);
  EXPECT_EQ(b->GetFrameMode(), 0);
}

TEST(IOBuffer, GrowsToAtLeastTwiceTheNeedRoundedPastAPage) {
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
  std::string text, empty = "x";
  ByteBlock block;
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
  ByteBlock block{{5}};
  EXPECT_FALSE(zero->GetBlock(block));
  EXPECT_TRUE(block.bytes.empty());
  EXPECT_EQ(zero->GetReadPosition(), 4u);

  // A length of 4 GB with two bytes behind it: refused before any allocation.
  auto hostile = MakeBuffer(Concat({U32(0xFFFFFFF0u), {1, 2}}));
  ExpectShortage([&] { hostile->GetBlock(block); }, "Not enough data in buffer");
  EXPECT_EQ(hostile->GetReadPosition(), 0u);
}

TEST(IOBuffer, ConsumeMovesTheReadPositionBackNotBelowZero) {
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

  CIOBufferHolder copy(b->Clone());
  EXPECT_EQ(BufferBytes(*copy), BufferBytes(*b));
  EXPECT_EQ(copy->GetReadPosition(), 0u);
}

TEST(IOBuffer, ReferenceCountDeletesWithTheLastRelease) {
  auto* b = new CIOBuffer;
  b->AddRef();
  EXPECT_EQ(b->GetRefCount(), 2);
  b->Release();
  EXPECT_EQ(b->GetRefCount(), 1);
  b->Release();  // deleted here; the sanitizer build reports a leak otherwise
}
