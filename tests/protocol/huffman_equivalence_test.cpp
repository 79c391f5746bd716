// The tree builder and the table decoder against the straightforward forms
// they replaced: the list builder that inserts every joined node by a scan,
// and the decoder that walks the tree bit by bit. Blocks on the wire depend
// on the tree to the last tie, so the two builders must agree node for node.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <random>

#include "protocol/huffman_codec.h"
#include "tests/protocol/protocol_test_util.h"

using namespace prototest;

namespace {

std::uint32_t Load32Le(const std::uint8_t* p) {
  return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// The list builder: counts descending; the last two entries join, and the
// joined node goes after every remaining entry of a count at least its own.
int ListBuildTree(HuffmanNode* nodes, int* root) {
  int n = 0;
  while (n < HuffmanCodec::kLeafCount && nodes[n].count != 0) ++n;
  for (int i = 0; i < n; ++i) {
    nodes[i].parent = nodes[i].child0 = nodes[i].child1 = -1;
    nodes[i].code = 0;
    nodes[i].codeLength = 0;
  }
  *root = n ? 0 : -1;
  if (n == 0) return 0;
  std::int16_t list[HuffmanCodec::kLeafCount];
  for (int i = 0; i < n; ++i) list[i] = static_cast<std::int16_t>(i);
  int size = n;
  int next = n;
  while (size > 1) {
    const std::int16_t zero = list[size - 1];
    const std::int16_t one = list[size - 2];
    size -= 2;
    HuffmanNode& joined = nodes[next];
    joined = HuffmanNode{};
    joined.count = static_cast<std::int32_t>(static_cast<std::uint32_t>(nodes[zero].count) +
                                             static_cast<std::uint32_t>(nodes[one].count));
    joined.child0 = zero;
    joined.child1 = one;
    nodes[zero].parent = nodes[one].parent = static_cast<std::int16_t>(next);
    int at = size;
    while (at > 0 && nodes[list[at - 1]].count < joined.count) --at;
    std::memmove(list + at + 1, list + at, sizeof(list[0]) * static_cast<std::size_t>(size - at));
    list[at] = static_cast<std::int16_t>(next);
    ++size;
    ++next;
  }
  *root = list[0];
  for (int k = next - 1; k >= n; --k) {
    const HuffmanNode& parent = nodes[k];
    HuffmanNode& zero = nodes[parent.child0];
    HuffmanNode& one = nodes[parent.child1];
    zero.code = parent.code;
    one.code = parent.code | (std::uint64_t{1} << parent.codeLength);
    zero.codeLength = one.codeLength = parent.codeLength + 1;
  }
  return n;
}

// Counts descending, drawn so that ties are common: from a narrow range,
// from a wide one, or as powers of two.
std::vector<std::uint32_t> RandomCountTable(std::mt19937& rng) {
  const int n = 1 + static_cast<int>(rng() % 256);
  std::vector<std::uint32_t> counts(static_cast<std::size_t>(n));
  switch (rng() % 4) {
    case 0:
      for (auto& c : counts) c = 1 + rng() % 4;
      break;
    case 1:
      for (auto& c : counts) c = 1 + rng() % 1000;
      break;
    case 2:
      for (auto& c : counts) c = 1u << (rng() % 12);
      break;
    default:
      for (auto& c : counts) c = 1 + rng() % 100000;
      break;
  }
  std::sort(counts.begin(), counts.end(), std::greater<>());
  return counts;
}

bool SameNode(const HuffmanNode& a, const HuffmanNode& b) {
  return a.count == b.count && a.value == b.value && a.code == b.code && a.codeLength == b.codeLength &&
         a.parent == b.parent && a.child0 == b.child0 && a.child1 == b.child1;
}

// The block the list builder's tree gives, written the plain way.
Bytes ListCompress(const Bytes& data) {
  std::uint32_t counts[256] = {};
  for (std::uint8_t b : data) ++counts[b];
  std::uint8_t order[256];
  std::iota(order, order + 256, 0);
  std::stable_sort(order, order + 256, [&](std::uint8_t a, std::uint8_t b) { return counts[a] > counts[b]; });
  std::vector<HuffmanNode> nodes(HuffmanCodec::kNodeCount);
  for (int i = 0; i < 256; ++i) {
    nodes[i].count = static_cast<std::int32_t>(counts[order[i]]);
    nodes[i].value = order[i];
  }
  int root = -1;
  const int n = ListBuildTree(nodes.data(), &root);
  Bytes block = U32(static_cast<std::uint32_t>(data.size()));
  block.push_back(static_cast<std::uint8_t>(n - 1));
  const HuffmanNode* byValue[256] = {};
  for (int i = 0; i < n; ++i) {
    const Bytes count = U32(static_cast<std::uint32_t>(nodes[i].count));
    block.insert(block.end(), count.begin(), count.end());
    block.push_back(nodes[i].value);
    byValue[nodes[i].value] = &nodes[i];
  }
  const std::size_t stream = block.size();
  std::uint64_t bit = 0;
  for (std::uint8_t b : data)
    for (std::uint32_t k = 0; k < byValue[b]->codeLength; ++k, ++bit) {
      if (stream + bit / 8 >= block.size()) block.push_back(0);
      if ((byValue[b]->code >> k) & 1) block[stream + bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
    }
  return block;
}

// The bit-by-bit decoder over the list builder's tree; false when the bits
// run out.
bool WalkDecompress(const Bytes& block, Bytes& out) {
  out.clear();
  const std::uint32_t length = Load32Le(block.data());
  const int n = block[4] + 1;
  std::vector<HuffmanNode> nodes(HuffmanCodec::kNodeCount);
  for (int i = 0; i < n; ++i) {
    nodes[i].count = static_cast<std::int32_t>(Load32Le(block.data() + 5 + 5 * i));
    nodes[i].value = block[5 + 5 * i + 4];
  }
  int root = -1;
  ListBuildTree(nodes.data(), &root);
  const std::size_t stream = 5 + 5 * static_cast<std::size_t>(n);
  const std::uint64_t available = (block.size() - stream) * 8;
  std::uint64_t bit = 0;
  while (out.size() < length) {
    int node = root;
    while (nodes[node].child0 >= 0) {
      if (bit >= available) return false;
      node = (block[stream + bit / 8] >> (bit % 8)) & 1 ? nodes[node].child1 : nodes[node].child0;
      ++bit;
    }
    out.push_back(nodes[node].value);
  }
  return true;
}

// Payloads of every size class the decoder treats apart (small, large,
// from 1 KiB on with their halves decoded side by side), over alphabets
// from two values to all 256, evenly spread, skewed, or halving from value
// to value (codes far longer than the lookup table, in both halves).
Bytes RandomPayload(std::mt19937& rng) {
  const std::size_t size = rng() % 64 == 0 ? 4096 + rng() % 60000 : 1 + rng() % 2000;
  const int distinct = 2 + static_cast<int>(rng() % 255);
  const int shape = static_cast<int>(rng() % 3);
  Bytes data(size);
  for (auto& b : data) {
    const std::uint32_t r = rng() % static_cast<std::uint32_t>(distinct);
    switch (shape) {
      case 0:
        b = static_cast<std::uint8_t>(r);
        break;
      case 1:
        b = static_cast<std::uint8_t>(r * r / static_cast<std::uint32_t>(distinct));
        break;
      default:
        b = static_cast<std::uint8_t>(std::min(std::countr_zero(rng() | 0x80000000u), distinct - 1));
        break;
    }
  }
  return data;
}

constexpr int kRounds = 10000;

}  // namespace

TEST(HuffmanEquivalence, TreeBuilderMatchesTheListBuilderNodeForNode) {
  std::mt19937 rng(41);
  for (int round = 0; round < kRounds; ++round) {
    const auto counts = RandomCountTable(rng);
    std::vector<HuffmanNode> mine(HuffmanCodec::kNodeCount), theirs(HuffmanCodec::kNodeCount);
    for (std::size_t i = 0; i < counts.size(); ++i) {
      mine[i].count = theirs[i].count = static_cast<std::int32_t>(counts[i]);
      mine[i].value = theirs[i].value = static_cast<std::uint8_t>(rng());
    }
    int myRoot = -2, theirRoot = -2;
    ASSERT_EQ(HuffmanCodec::BuildTree(mine.data(), true, &myRoot), ListBuildTree(theirs.data(), &theirRoot));
    ASSERT_EQ(myRoot, theirRoot) << "round " << round;
    for (std::size_t i = 0; i + 1 < 2 * counts.size(); ++i)
      ASSERT_TRUE(SameNode(mine[i], theirs[i])) << "round " << round << ", node " << i;
  }
}

TEST(HuffmanEquivalence, BlocksAndExpansionsMatchThePlainForms) {
  std::mt19937 rng(42);
  for (int round = 0; round < kRounds; ++round) {
    const Bytes data = RandomPayload(rng);
    std::vector<std::uint8_t> block;
    ASSERT_TRUE(HuffmanCodec::Compress(data.data(), data.size(), block));
    ASSERT_EQ(block, ListCompress(data)) << "round " << round;
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(HuffmanCodec::Decompress(block.data(), block.size(), out)) << "round " << round;
    ASSERT_EQ(out, data) << "round " << round;

    // Damaged streams (flipped bits, a cut-off end) expand to what the walk
    // gives, or are refused when the walk runs out.
    Bytes damaged = block;
    const std::size_t header = 5 + 5 * (std::size_t{damaged[4]} + 1);
    if (damaged.size() <= header) continue;
    for (int flips = 1 + static_cast<int>(rng() % 3); flips > 0; --flips)
      damaged[header + rng() % (damaged.size() - header)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    if (rng() % 4 == 0) damaged.resize(header + rng() % (damaged.size() - header));
    Bytes walked;
    const bool walkOk = WalkDecompress(damaged, walked);
    const bool ok = HuffmanCodec::Decompress(damaged.data(), damaged.size(), out);
    if (ok) {
      ASSERT_TRUE(walkOk) << "round " << round;
      ASSERT_EQ(out, walked) << "round " << round;
    }
    if (!walkOk) {
      ASSERT_FALSE(ok) << "round " << round;
    }
  }
}
