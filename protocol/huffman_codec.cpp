#include "protocol/huffman_codec.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "protocol/wire_constants.h"

namespace {

std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

void Store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
void Store64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

constexpr std::size_t kEntrySize = 5;
constexpr std::size_t kHeaderSize = 5;

// Byte counts with four interleaved tables, so that runs of one value do not
// serialise on a single counter.
void CountBytes(const std::uint8_t* data, std::size_t length, std::uint32_t counts[256]) {
  std::uint32_t part[4][256] = {};
  std::size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    ++part[0][data[i]];
    ++part[1][data[i + 1]];
    ++part[2][data[i + 2]];
    ++part[3][data[i + 3]];
  }
  for (; i < length; ++i) ++part[0][data[i]];
  for (int v = 0; v < 256; ++v) counts[v] = part[0][v] + part[1][v] + part[2][v] + part[3][v];
}

}  // namespace

int HuffmanCodec::BuildTree(HuffmanNode* nodes, bool computeCodes, int* root) {
  int n = 0;
  while (n < kLeafCount && nodes[n].count != 0) ++n;
  for (int i = 0; i < n; ++i) {
    nodes[i].parent = nodes[i].child0 = nodes[i].child1 = -1;
    nodes[i].code = 0;
    nodes[i].codeLength = 0;
  }
  if (root) *root = n ? 0 : -1;
  if (n == 0) return 0;

  // The two entries of smallest count join into a new node, the smaller one
  // on branch 0. Among equal counts the node of the higher index goes first:
  // later leaves before earlier ones, joined nodes (newest first) before
  // leaves. Joined counts never decrease, so the joined nodes wait in a queue
  // of runs of equal counts; the front run is taken from its newest end, and
  // a node joining it while it is the only run goes on that end.
  std::int16_t queue[kLeafCount];
  int runStart = 0;  // the front run's oldest entry still waiting
  int runTop = 0;    // one past the front run's newest entry still waiting
  int runEnd = 0;    // one past the front run's last slot
  int tail = 0;      // one past the last run
  int leaf = n - 1;  // the smallest leaf still waiting
  const auto count = [nodes](int node) { return nodes[node].count; };
  const auto take = [&]() -> std::int16_t {
    if (runTop > runStart && (leaf < 0 || count(queue[runTop - 1]) <= count(leaf))) {
      const std::int16_t node = queue[--runTop];
      if (runTop == runStart) {
        runStart = runTop = runEnd;
        while (runTop < tail && count(queue[runTop]) == count(queue[runStart])) ++runTop;
        runEnd = runTop;
      }
      return node;
    }
    return static_cast<std::int16_t>(leaf--);
  };
  int next = n;
  for (int joins = n - 1; joins > 0; --joins, ++next) {
    const std::int16_t zero = take();
    const std::int16_t one = take();
    HuffmanNode& joined = nodes[next];
    joined = HuffmanNode{};
    joined.count = static_cast<std::int32_t>(static_cast<std::uint32_t>(nodes[zero].count) +
                                             static_cast<std::uint32_t>(nodes[one].count));
    joined.child0 = zero;
    joined.child1 = one;
    nodes[zero].parent = nodes[one].parent = static_cast<std::int16_t>(next);
    const auto id = static_cast<std::int16_t>(next);
    if (runTop == runStart && runEnd == tail) {  // no joined node waits
      queue[0] = id;
      runStart = 0;
      runTop = runEnd = tail = 1;
    } else if (runEnd == tail && count(queue[runStart]) == joined.count) {
      queue[runTop++] = id;  // over a slot already taken
      runEnd = tail = runTop;
    } else {
      queue[tail++] = id;
    }
  }
  const int top = next - 1;
  if (root) *root = top;

  if (computeCodes) {
    // Parents always stand after their children, so going down the indices
    // visits every node after its parent.
    nodes[top].code = 0;
    nodes[top].codeLength = 0;
    for (int k = next - 1; k >= n; --k) {
      const HuffmanNode& parent = nodes[k];
      const std::uint64_t bit = parent.codeLength < 64 ? (std::uint64_t{1} << parent.codeLength) : 0;
      HuffmanNode& zero = nodes[parent.child0];
      HuffmanNode& one = nodes[parent.child1];
      zero.code = parent.code;
      one.code = parent.code | bit;
      zero.codeLength = one.codeLength = parent.codeLength + 1;
    }
  }
  return n;
}

bool HuffmanCodec::Compress(const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>& out) {
  out.clear();
  if (length == 0 || length > wire::kMaxPayloadSize) return false;

  std::uint32_t counts[256];
  CountBytes(data, length, counts);

  // Counts descending; equal counts by ascending value.
  std::uint8_t order[256];
  std::iota(order, order + 256, 0);
  std::stable_sort(order, order + 256, [&](std::uint8_t a, std::uint8_t b) { return counts[a] > counts[b]; });

  HuffmanNode nodes[kNodeCount];
  for (int i = 0; i < kLeafCount; ++i) {
    nodes[i].count = static_cast<std::int32_t>(counts[order[i]]);
    nodes[i].value = order[i];
  }
  const int n = BuildTree(nodes, true);

  // One word per byte value: the code in the low bits, its length on top.
  std::uint64_t codes[256] = {};
  std::uint64_t totalBits = 0;
  for (int i = 0; i < n; ++i) {
    if (nodes[i].codeLength > kMaxCodeLength) return false;
    codes[nodes[i].value] = nodes[i].code | (std::uint64_t{nodes[i].codeLength} << 56);
    totalBits += std::uint64_t{static_cast<std::uint32_t>(nodes[i].count)} * nodes[i].codeLength;
  }

  const std::size_t header = kHeaderSize + kEntrySize * static_cast<std::size_t>(n);
  const std::size_t streamBytes = static_cast<std::size_t>((totalBits + 7) / 8);
  out.resize(header + streamBytes + 8);  // room for the last 8-byte store
  std::uint8_t* o = out.data();
  Store32(o, static_cast<std::uint32_t>(length));
  o[4] = static_cast<std::uint8_t>(n - 1);
  for (int i = 0; i < n; ++i) {
    Store32(o + kHeaderSize + kEntrySize * i, static_cast<std::uint32_t>(nodes[i].count));
    o[kHeaderSize + kEntrySize * i + 4] = nodes[i].value;
  }

  std::uint8_t* p = o + header;
  std::uint64_t pending = 0;
  unsigned bits = 0;
  constexpr std::uint64_t kCodeMask = (std::uint64_t{1} << 56) - 1;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint64_t entry = codes[data[i]];
    pending |= (entry & kCodeMask) << bits;
    bits += static_cast<unsigned>(entry >> 56);
    Store64(p, pending);
    p += bits >> 3;
    pending >>= bits & ~7u;
    bits &= 7;
  }
  out.resize(header + streamBytes);
  return true;
}

bool HuffmanCodec::Decompress(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                              std::string* error) {
  out.clear();
  HuffmanDecoder decoder;
  if (!decoder.Init(data, size, error)) return false;
  out.resize(decoder.OutputLength());
  if (!decoder.Decode(out.data(), error)) {
    out.clear();
    return false;
  }
  return true;
}

bool HuffmanDecoder::Fail(std::string* error, const char* reason) const {
  if (error) *error = reason;
  return false;
}

bool HuffmanDecoder::Init(const std::uint8_t* data, std::size_t size, std::string* error) {
  m_length = 0;
  if (size < kHeaderSize) return Fail(error, "compressed block shorter than its header");
  const std::uint32_t length = Load32(data);
  const int n = data[4] + 1;
  const std::size_t header = kHeaderSize + kEntrySize * static_cast<std::size_t>(n);
  if (size < header) return Fail(error, "compressed block shorter than its count table");

  std::uint64_t sum = 0;
  std::uint32_t previous = UINT32_MAX;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* entry = data + kHeaderSize + kEntrySize * static_cast<std::size_t>(i);
    const std::uint32_t count = Load32(entry);
    if (count == 0) return Fail(error, "count table holds a zero count");
    if (count > previous) return Fail(error, "count table is not in descending order");
    previous = count;
    sum += count;
    m_nodes[i] = HuffmanNode{};
    m_nodes[i].count = static_cast<std::int32_t>(count);
    m_nodes[i].value = entry[4];
  }
  if (sum != length) return Fail(error, "counts do not add up to the uncompressed length");
  if (length > wire::kMaxPayloadSize) return Fail(error, "uncompressed length above the payload limit");
  if (n < HuffmanCodec::kLeafCount) m_nodes[n].count = 0;

  m_leaves = HuffmanCodec::BuildTree(m_nodes, true, &m_root);
  m_stream = data + header;
  m_streamBytes = size - header;

  std::uint32_t maxLength = 0;
  std::uint64_t totalBits = 0;
  for (int i = 0; i < m_leaves; ++i) {
    maxLength = std::max(maxLength, m_nodes[i].codeLength);
    totalBits += std::uint64_t{static_cast<std::uint32_t>(m_nodes[i].count)} * m_nodes[i].codeLength;
  }
  if (maxLength > HuffmanCodec::kMaxCodeLength) return Fail(error, "code longer than the coder handles");
  if (totalBits > std::uint64_t{m_streamBytes} * 8) return Fail(error, "code stream shorter than the counts need");

  m_length = length;
  BuildTable(maxLength);
  return true;
}

void HuffmanDecoder::BuildTable(std::uint32_t maxLength) {
  // Small blocks get a small table: filling it must not cost more than the
  // decoding it saves. More bits than three of the longest codes buy nothing.
  const int limit = m_length >= 4096 ? kMaxTableBits : m_length >= 1024 ? 9 : 8;
  m_tableBits = static_cast<int>(std::min<std::uint32_t>(3 * maxLength, static_cast<std::uint32_t>(limit)));
  const std::uint32_t entries = 1u << m_tableBits;

  // First one symbol per entry: a leaf reached within the table's bits, or
  // the node reached after them.
  std::uint32_t single[1u << kMaxTableBits];
  for (int i = 0; i < m_leaves; ++i) {
    const HuffmanNode& leaf = m_nodes[i];
    if (static_cast<int>(leaf.codeLength) > m_tableBits) continue;
    const std::uint32_t entry = leaf.codeLength | (1u << kCountShift) | (std::uint32_t{leaf.value} << kSymbolShift);
    for (std::uint32_t k = static_cast<std::uint32_t>(leaf.code); k < entries; k += 1u << leaf.codeLength)
      single[k] = entry;
  }
  if (maxLength > static_cast<std::uint32_t>(m_tableBits)) {
    for (int k = m_leaves; k < 2 * m_leaves - 1; ++k)
      if (static_cast<int>(m_nodes[k].codeLength) == m_tableBits)
        single[m_nodes[k].code] = static_cast<std::uint32_t>(m_tableBits) | (static_cast<std::uint32_t>(k) << kSymbolShift);
  }
  // Then more symbols wherever their whole codes follow within the bits.
  const std::uint32_t tableBits = static_cast<std::uint32_t>(m_tableBits);
  for (std::uint32_t i = 0; i < entries; ++i) {
    std::uint32_t entry = single[i];
    for (std::uint32_t symbols = 1; symbols < kMaxSymbols && (entry & kCountMask) != 0; ++symbols) {
      const std::uint32_t used = entry & kUsedMask;
      const std::uint32_t more = single[i >> used];
      if ((more & kCountMask) == 0 || used + (more & kUsedMask) > tableBits) break;
      entry = (entry & ~kUsedMask) + (more & kUsedMask) + used + (1u << kCountShift) +
              ((more >> kSymbolShift) << (kSymbolShift + 8 * symbols));
    }
    m_table[i] = entry;
  }
}

std::int32_t HuffmanDecoder::WalkFrom(std::int32_t node, std::uint64_t& bitPosition) const {
  const std::uint64_t available = std::uint64_t{m_streamBytes} * 8;
  while (m_nodes[node].child0 >= 0) {
    if (bitPosition >= available) return -1;
    const int bit = (m_stream[bitPosition >> 3] >> (bitPosition & 7)) & 1;
    node = bit ? m_nodes[node].child1 : m_nodes[node].child0;
    ++bitPosition;
  }
  return node;
}

bool HuffmanDecoder::DecodeTail(std::uint8_t* out, std::uint8_t* end, std::uint64_t bitPosition,
                                std::string* error) const {
  const std::uint64_t available = std::uint64_t{m_streamBytes} * 8;
  const std::uint64_t mask = (std::uint64_t{1} << m_tableBits) - 1;
  while (out < end) {
    // The bits left, read byte by byte near the end of the stream.
    std::uint8_t bytes[8] = {};
    const std::size_t at = static_cast<std::size_t>(bitPosition >> 3);
    if (at < m_streamBytes) std::memcpy(bytes, m_stream + at, std::min<std::size_t>(8, m_streamBytes - at));
    const std::uint32_t entry = m_table[(Load64(bytes) >> (bitPosition & 7)) & mask];
    const std::uint32_t used = entry & kUsedMask;
    const std::uint32_t count = (entry & kCountMask) >> kCountShift;
    if (count == 0 || bitPosition + used > available) {
      const std::int32_t leaf = WalkFrom(m_root, bitPosition);
      if (leaf < 0) return Fail(error, "code stream ends before the uncompressed length");
      *out++ = m_nodes[leaf].value;
      continue;
    }
    // The last symbols may take fewer than the entry holds; nothing is read
    // after them.
    const std::uint32_t take = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(end - out));
    for (std::uint32_t s = 0; s < take; ++s) *out++ = static_cast<std::uint8_t>(entry >> (kSymbolShift + 8 * s));
    bitPosition += used;
  }
  return true;
}

bool HuffmanDecoder::Decode(std::uint8_t* out, std::string* error) const {
  std::uint8_t* const end = out + m_length;
  if (m_leaves == 1) {
    // A single value needs no code bits.
    std::memset(out, m_nodes[0].value, m_length);
    return true;
  }
  const std::uint64_t mask = (std::uint64_t{1} << m_tableBits) - 1;
  const std::uint32_t* const table = m_table;
  std::uint64_t position = 0;
  // Every lookup stores four bytes and keeps up to three; four lookups of at
  // most 12 bits each take no more than the 56 bits a refill guarantees.
  constexpr std::ptrdiff_t kRoom = 4 * kMaxSymbols + 4;
  const std::uint8_t* const last = m_streamBytes >= 8 ? m_stream + m_streamBytes - 8 : m_stream;
  while (end - out >= kRoom && (position >> 3) + 8 <= m_streamBytes) {
    const std::uint8_t* in = m_stream + (position >> 3);
    std::uint64_t bits = 0;
    unsigned count = 0;
    const unsigned skip = static_cast<unsigned>(position & 7);
    bits = Load64(in) >> skip;
    in += 7;
    count = 56 - skip;
    std::uint32_t entry = 0;
    for (;;) {
      // Four steps, written out: each stores the entry's symbols, moves
      // past them and shifts the stream by the bits they used (the low six
      // bits of the entry, all the shift looks at).
#define CORVANT_HUFFMAN_STEP                           \
  entry = table[bits & mask];                          \
  if ((entry & kCountMask) == 0) goto walk;            \
  Store32(out, entry >> kSymbolShift);                 \
  out += (entry & kCountMask) >> kCountShift;          \
  bits >>= (entry & 63);                               \
  count -= entry & kUsedMask;
      CORVANT_HUFFMAN_STEP
      CORVANT_HUFFMAN_STEP
      CORVANT_HUFFMAN_STEP
      CORVANT_HUFFMAN_STEP
#undef CORVANT_HUFFMAN_STEP
      if (end - out < kRoom || in > last) break;
      // Whole bytes that fit above the bits held; a byte already partly
      // held is loaded again at the same place.
      bits |= Load64(in) << count;
      in += (63 - count) >> 3;
      count |= 56;
    }
    position = static_cast<std::uint64_t>(in - m_stream) * 8 - count;
    continue;
  walk:
    // A code longer than the table: the rest of it bit by bit from the node
    // its first bits reach.
    position = static_cast<std::uint64_t>(in - m_stream) * 8 - count + (entry & kUsedMask);
    const std::int32_t leaf = WalkFrom(static_cast<std::int32_t>(entry >> kSymbolShift), position);
    if (leaf < 0) return Fail(error, "code stream ends before the uncompressed length");
    *out++ = m_nodes[leaf].value;
  }
  return DecodeTail(out, end, position, error);
}
