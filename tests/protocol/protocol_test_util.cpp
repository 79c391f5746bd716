/*
 * Builds and reads the byte strings the protocol tests compare, redirects the log for LogCapture,
 * and encodes a Huffman block without the product's coder. That encoder counts and orders the
 * values, joins them into a tree, collects a code for each leaf, then writes the header and the
 * bits.
 */
#include "tests/protocol/protocol_test_util.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>

#include "foundation/log.h"
#include "platform/text/text.h"

namespace prototest {

// Throws on bad hex, so a typo fails the test instead of giving wrong bytes to compare.
Bytes FromHex(const std::string& hex) {
  const auto bytes = platform::text::FromHex(hex);
  if (!bytes) throw std::invalid_argument("bad hex in a test: " + hex);
  return Bytes(bytes->begin(), bytes->end());
}

std::string ToHex(const Bytes& bytes) {
  return platform::text::ToHex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Takes the held bytes whether read or not, and leaves the read position alone.
Bytes BufferBytes(const CIOBuffer& buffer) {
  return Bytes(buffer.GetBuffer(), buffer.GetBuffer() + buffer.GetUsed());
}

CIOBufferHolder MakeBuffer(const Bytes& bytes) {
  CIOBufferHolder buffer(new CIOBuffer);
  buffer->AddData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return buffer;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes U32(std::uint32_t v) { return ImageOf(v); }

// A seed repeats its bytes within one build, but the standard leaves the distribution's algorithm
// open, so they can differ between standard libraries.
Bytes RandomBytes(std::size_t n, std::uint32_t seed, int distinct) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(0, distinct - 1);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(pick(rng));
  return out;
}

LogCapture::LogCapture() : m_path(m_dir.path() / "Brimla.log") { SetLogPath(m_path); }
// Runs before m_dir and m_path are destroyed. It sets an empty path, not the earlier one, so
// captures do not nest.
LogCapture::~LogCapture() { SetLogPath({}); }
std::string LogCapture::Text() const {
  return std::filesystem::exists(m_path) ? testsupport::ReadFile(m_path) : std::string();
}

namespace {

// Children are indexes into the node vector, which stay valid when push_back moves it.
struct Node {
  std::int64_t count;
  int value;   // leaf value, or -1
  int zero = -1, one = -1;
};

// The tree both ends build: the last two list entries join (the last takes
// branch 0); the new node goes after every entry of a count at least its own.
int BuildTree(std::vector<Node>& nodes, std::vector<int> list) {
  // Counts 3 2 1: 1 takes branch 0 and 2 branch 1; their sum 3 goes behind the old 3 and so takes
  // branch 0 next. The list must not be empty; a lone entry is the root at once.
  while (list.size() > 1) {
    const int zero = list.back();
    list.pop_back();
    const int one = list.back();
    list.pop_back();
    nodes.push_back({nodes[zero].count + nodes[one].count, -1, zero, one});
    const int joined = static_cast<int>(nodes.size()) - 1;
    auto at = list.end();
    while (at != list.begin() && nodes[*(at - 1)].count < nodes[joined].count) --at;
    list.insert(at, joined);
  }
  return list.front();
}

// path holds the branches from the root and is handed back as it came. A root that is itself a
// leaf gets an empty code, so its stream has no bits.
void Codes(const std::vector<Node>& nodes, int node, std::vector<int>& path, std::vector<std::vector<int>>& codes) {
  if (nodes[node].value >= 0) {
    codes[nodes[node].value] = path;
    return;
  }
  path.push_back(0);
  Codes(nodes, nodes[node].zero, path, codes);
  path.back() = 1;
  Codes(nodes, nodes[node].one, path, codes);
  path.pop_back();
}

}  // namespace

Bytes CompressWithOtherTieOrder(const Bytes& data) {
  std::int64_t counts[256] = {};
  for (std::uint8_t b : data) ++counts[b];
  std::vector<int> values;
  // Walks down from 255; the stable sort keeps that order among equal counts.
  for (int v = 255; v >= 0; --v)
    if (counts[v]) values.push_back(v);
  std::stable_sort(values.begin(), values.end(), [&](int a, int b) { return counts[a] > counts[b]; });

  std::vector<Node> nodes;
  std::vector<int> list;
  for (int v : values) {
    list.push_back(static_cast<int>(nodes.size()));
    nodes.push_back({counts[v], v});
  }
  const int root = BuildTree(nodes, list);
  std::vector<std::vector<int>> codes(256);
  std::vector<int> path;
  Codes(nodes, root, path, codes);

  Bytes out = U32(static_cast<std::uint32_t>(data.size()));
  // Stored less one, so that 256 values fit a byte.
  out.push_back(static_cast<std::uint8_t>(values.size() - 1));
  for (int v : values) {
    const Bytes count = U32(static_cast<std::uint32_t>(counts[v]));
    out.insert(out.end(), count.begin(), count.end());
    out.push_back(static_cast<std::uint8_t>(v));
  }
  std::size_t bit = 0;
  const std::size_t start = out.size();
  for (std::uint8_t b : data)
    for (int branch : codes[b]) {
      // Bits fill a byte from the lowest up. For "ab" the list is b, a, so a is 0, b is 1, and the
      // stream is the single byte 02.
      if (bit % 8 == 0) out.push_back(0);
      out[start + bit / 8] |= static_cast<std::uint8_t>(branch << (bit % 8));
      ++bit;
    }
  return out;
}

}  // namespace prototest
