#include "protocol/huffman_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "protocol/wire_constants.h"
#include "tests/protocol/protocol_test_util.h"

using namespace prototest;

namespace {

Bytes Compress(const Bytes& data) {
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(HuffmanCodec::Compress(data.data(), data.size(), out));
  return out;
}

bool Decompress(const Bytes& block, Bytes& out, std::string* error = nullptr) {
  return HuffmanCodec::Decompress(block.data(), block.size(), out, error);
}

// Data whose byte counts follow the Fibonacci numbers: the deepest tree a
// payload of its size can have, with codes well past the lookup table.
Bytes FibonacciData(int values) {
  Bytes data;
  std::uint32_t a = 1, b = 1;
  for (int v = 0; v < values; ++v) {
    data.insert(data.end(), a, static_cast<std::uint8_t>(v));
    const std::uint32_t next = a + b;
    a = b;
    b = next;
  }
  // Interleave so that long and short codes alternate in the stream.
  Bytes mixed(data.size());
  for (std::size_t i = 0, step = 7919; i < data.size(); ++i) mixed[i] = data[(i * step) % data.size()];
  return mixed;
}

// 64 values of even counts (codes of six bits, two to a table lookup, so
// that a few lookups use up most of a 64-bit window) beside 20 of Fibonacci
// counts (codes of up to 24 bits), shuffled: long codes that run past the
// bits still held, in both halves of the block.
Bytes WideAndDeepData() {
  Bytes data;
  for (int v = 0; v < 64; ++v) data.insert(data.end(), 10000, static_cast<std::uint8_t>(v));
  std::uint32_t a = 1, b = 1;
  for (int v = 64; v < 84; ++v) {
    data.insert(data.end(), a, static_cast<std::uint8_t>(v));
    const std::uint32_t next = a + b;
    a = b;
    b = next;
  }
  std::mt19937 rng(7);
  std::shuffle(data.begin(), data.end(), rng);
  return data;
}

struct Leaf {
  std::uint32_t count;
  std::uint8_t value;
};

std::vector<HuffmanNode> Tree(std::initializer_list<Leaf> leaves, int* root) {
  std::vector<HuffmanNode> nodes(HuffmanCodec::kNodeCount);
  int i = 0;
  for (const Leaf& leaf : leaves) {
    nodes[i].count = static_cast<std::int32_t>(leaf.count);
    nodes[i].value = leaf.value;
    ++i;
  }
  HuffmanCodec::BuildTree(nodes.data(), true, root);
  return nodes;
}

}  // namespace

TEST(HuffmanCodec, OneValueNeedsNoCodeBits) {
  const Bytes block = Compress(Bytes(101, 'A'));
  EXPECT_EQ(ToHex(block), "65 00 00 00 00 65 00 00 00 41");  // L = 101, n - 1 = 0, {101, 'A'}
  Bytes out;
  ASSERT_TRUE(Decompress(block, out));
  EXPECT_EQ(out, Bytes(101, 'A'));
}

TEST(HuffmanCodec, TheLastEntryTakesBranchZero) {
  int root = -1;
  const auto nodes = Tree({{60, 'x'}, {41, 'y'}}, &root);
  EXPECT_EQ(nodes[1].code, 0u);  // 41, the last entry
  EXPECT_EQ(nodes[1].codeLength, 1u);
  EXPECT_EQ(nodes[0].code, 1u);
  EXPECT_EQ(nodes[0].codeLength, 1u);
  EXPECT_EQ(root, 2);
}

TEST(HuffmanCodec, JoinedNodesGoAfterEntriesOfEqualOrGreaterCount) {
  // 2 + 2 = 4 goes after 5 and before 3; 3 + 4 = 7 goes to the front; then
  // 5 (branch 0) and 7 (branch 1) make the root.
  int root = -1;
  const auto nodes = Tree({{5, 'a'}, {3, 'b'}, {2, 'c'}, {2, 'd'}}, &root);
  struct Expect {
    int leaf;
    std::uint64_t code;
    std::uint32_t length;
  } expected[] = {
      {0, 0b0, 1},    // root branch 0
      {1, 0b01, 2},   // root branch 1, then 0
      {2, 0b111, 3},  // 1, 1, 1
      {3, 0b011, 3},  // 1, 1, 0
  };
  for (const Expect& e : expected) {
    EXPECT_EQ(nodes[e.leaf].code, e.code) << e.leaf;
    EXPECT_EQ(nodes[e.leaf].codeLength, e.length) << e.leaf;
  }
  EXPECT_EQ(nodes[root].count, 12);
}

TEST(HuffmanCodec, CompressedBlockLayout) {
  // Counts 3 (b) and 1 (a): 'b' gets code 1, 'a' code 0; stream of "abbb"
  // is 0,1,1,1 from bit 0: 0x0E.
  const Bytes block = Compress({'a', 'b', 'b', 'b'});
  EXPECT_EQ(ToHex(block), "04 00 00 00 01 03 00 00 00 62 01 00 00 00 61 0e");
}

TEST(HuffmanCodec, RoundTripsEveryShapeOfPayload) {
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"one byte", {42}},
      {"two values", {1, 2, 2, 1, 1}},
      {"all 256 values once", [] {
         Bytes b(256);
         for (int i = 0; i < 256; ++i) b[i] = static_cast<std::uint8_t>(i);
         return b;
       }()},
      {"random text-like", RandomBytes(100000, 11, 40)},
      {"random bytes", RandomBytes(65537, 12)},
      {"deep tree", FibonacciData(26)},
      {"codes longer than the bits held", WideAndDeepData()},
  };
  for (const Case& c : cases) {
    const Bytes block = Compress(c.data);
    Bytes out;
    std::string error;
    ASSERT_TRUE(Decompress(block, out, &error)) << c.name << ": " << error;
    EXPECT_EQ(out, c.data) << c.name;
  }
}

TEST(HuffmanCodec, DeepTreesUseCodesLongerThanTheLookupTable) {
  const Bytes data = FibonacciData(26);
  HuffmanDecoder decoder;
  const Bytes block = Compress(data);
  ASSERT_TRUE(decoder.Init(block.data(), block.size()));
  // 26 values of Fibonacci counts give a code of 25 bits.
  int root = -1;
  std::vector<HuffmanNode> nodes(HuffmanCodec::kNodeCount);
  for (int i = 0; i < 26; ++i) {
    std::uint32_t count = 0;
    std::memcpy(&count, block.data() + 5 + 5 * i, 4);
    nodes[i].count = static_cast<std::int32_t>(count);
  }
  HuffmanCodec::BuildTree(nodes.data(), true, &root);
  std::uint32_t longest = 0;
  for (int i = 0; i < 26; ++i) longest = std::max(longest, nodes[i].codeLength);
  EXPECT_EQ(longest, 25u);
}

TEST(HuffmanCodec, ExpandsBlocksOfAnotherEncoderWithOtherTieOrder) {
  const Bytes inputs[] = {
      {'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd', 'e'},
      RandomBytes(5000, 5, 64),  // many equal counts among 64 values
      Bytes(300, 'z'),
  };
  for (const Bytes& data : inputs) {
    const Bytes other = CompressWithOtherTieOrder(data);
    Bytes out;
    std::string error;
    ASSERT_TRUE(Decompress(other, out, &error)) << error;
    EXPECT_EQ(out, data);
  }
  EXPECT_NE(CompressWithOtherTieOrder(inputs[0]), Compress(inputs[0])) << "the tie orders must differ";
}

TEST(HuffmanCodec, RefusesDamagedBlocksWithoutReadingPastThem) {
  const Bytes good = Compress({'a', 'b', 'b', 'b'});  // 04000000 01 {3,b} {1,a} 0e
  struct Case {
    const char* name;
    Bytes block;
  } cases[] = {
      {"shorter than the header", {4, 0, 0, 0}},
      {"table cut short", Bytes(good.begin(), good.begin() + 12)},
      {"zero count", FromHex("01 00 00 00 01 01 00 00 00 61 00 00 00 00 62 00")},
      {"counts ascending", FromHex("04 00 00 00 01 01 00 00 00 61 03 00 00 00 62 0e")},
      {"counts above the length", FromHex("03 00 00 00 01 03 00 00 00 62 01 00 00 00 61 0e")},
      {"no code stream", Bytes(good.begin(), good.end() - 1)},
      {"length above the payload limit", Concat({U32(wire::kMaxPayloadSize + 1), {0}, U32(wire::kMaxPayloadSize + 1), {7}})},
      // The counts need 102 bits and 13 bytes hold 104, but a stream of 0s
      // spells the two-bit code of 'c' every time and runs out halfway.
      {"stream runs out", Concat({U32(100), {2}, U32(98), {'a'}, U32(1), {'b'}, U32(1), {'c'}, Bytes(13, 0x00)})},
  };
  for (const Case& c : cases) {
    Bytes out;
    std::string error;
    EXPECT_FALSE(Decompress(c.block, out, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_TRUE(out.empty()) << c.name;
  }
}

TEST(HuffmanCodec, CompressRefusesEmptyAndOversizedInput) {
  std::vector<std::uint8_t> out{1};
  EXPECT_FALSE(HuffmanCodec::Compress(nullptr, 0, out));
  EXPECT_TRUE(out.empty());
  const std::uint8_t byte = 0;
  EXPECT_FALSE(HuffmanCodec::Compress(&byte, std::size_t{wire::kMaxPayloadSize} + 1, out));
}

// The block the command-line check expands with the probe: made by the
// other encoder, so it must stay what that encoder writes.
TEST(HuffmanCodec, OtherEncoderFixtureStaysInStep) {
  const std::string text = testsupport::ReadFile(testsupport::DataDir() / "protocol" / "other_tie_order.hex");
  const auto newline = text.find('\n');
  ASSERT_NE(newline, std::string::npos);
  const Bytes original = FromHex(text.substr(0, newline));
  const Bytes block = FromHex(text.substr(newline + 1));
  EXPECT_EQ(CompressWithOtherTieOrder(original), block) << ToHex(CompressWithOtherTieOrder(original));
  EXPECT_NE(Compress(original), block) << "the product's coder orders ties the other way";
  Bytes out;
  ASSERT_TRUE(Decompress(block, out));
  EXPECT_EQ(out, original);
}
