#include "protocol/huffman_codec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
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

namespace {

// What the decoder needs of a tree besides its shape.
struct TreeShape {
  int root = 0;
  std::uint64_t codeBits = 0;  // the bits all codes take together
};

// Joins the n leaves count[0..n) (in the transmitted order, counts
// descending) into a tree: internal node k, n <= k < 2n - 1, gets its count
// in count[k] and its children in child[k].
//
// The two entries of smallest count join into a new node, the smaller one
// on branch 0. Among equal counts the node of the higher index goes first:
// later leaves before earlier ones, joined nodes (newest first) before
// leaves. Joined counts never decrease, so the joined nodes wait in a queue
// of runs of equal counts; the front run is taken from its newest end, and
// a node joining it while it is the only run goes on that end.
TreeShape JoinLeaves(std::int32_t* count, int n, std::int16_t (*child)[2]) {
  TreeShape shape;
  // Leaf i's count at i + 1, after one that no count reaches: no check for
  // the leaves running out.
  std::int64_t leafCount[HuffmanCodec::kLeafCount + 1];
  leafCount[0] = INT64_MAX;
  for (int i = 0; i < n; ++i) leafCount[i + 1] = count[i];
  // The waiting joined nodes with their counts beside them; slot 0 stays a
  // count no leaf reaches, below the front run whenever the queue is empty.
  std::int16_t queue[HuffmanCodec::kLeafCount + 1];
  std::int64_t queueCount[HuffmanCodec::kLeafCount + 1];
  queueCount[0] = INT64_MAX;
  int runStart = 1;  // the front run's oldest entry still waiting
  int runTop = 1;    // one past the front run's newest entry still waiting
  int runEnd = 1;    // one past the front run's last slot
  int tail = 1;      // one past the last run
  int leaf = n;      // one past the smallest leaf still waiting
  const auto take = [&]() -> std::int16_t {
    if (queueCount[runTop - 1] <= leafCount[leaf]) {
      const std::int16_t node = queue[--runTop];
      if (runTop == runStart) {
        runStart = runTop = runEnd;
        while (runTop < tail && queueCount[runTop] == queueCount[runStart]) ++runTop;
        runEnd = runTop;
        if (runTop == runStart) runStart = runTop = runEnd = tail = 1;  // none left
      }
      return node;
    }
    return static_cast<std::int16_t>(--leaf);
  };
  std::uint64_t codeBits = 0;
  int next = n;
  for (int joins = n - 1; joins > 0; --joins, ++next) {
    const std::int16_t zero = take();
    const std::int16_t one = take();
    const std::int32_t joined =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(count[zero]) + static_cast<std::uint32_t>(count[one]));
    count[next] = joined;
    child[next][0] = zero;
    child[next][1] = one;
    codeBits += static_cast<std::uint32_t>(joined);  // every leaf below is one bit deeper
    const auto id = static_cast<std::int16_t>(next);
    if (runEnd == tail && (runTop == runStart || queueCount[runStart] == joined)) {
      // The only run (or none) and of this count: on its newest end, over a
      // slot already taken.
      queue[runTop] = id;
      queueCount[runTop++] = joined;
      runEnd = tail = runTop;
    } else {
      queue[tail] = id;
      queueCount[tail++] = joined;
    }
  }
  shape.root = next - 1;
  shape.codeBits = codeBits;
  return shape;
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

  std::int32_t count[kNodeCount];
  std::int16_t child[kNodeCount][2];
  for (int i = 0; i < n; ++i) count[i] = nodes[i].count;
  const int top = JoinLeaves(count, n, child).root;
  for (int k = n; k <= top; ++k) {
    HuffmanNode& joined = nodes[k];
    joined = HuffmanNode{};
    joined.count = count[k];
    joined.child0 = child[k][0];
    joined.child1 = child[k][1];
    nodes[joined.child0].parent = nodes[joined.child1].parent = static_cast<std::int16_t>(k);
  }
  if (root) *root = top;

  if (computeCodes) {
    // Parents always stand after their children, so going down the indices
    // visits every node after its parent.
    nodes[top].code = 0;
    nodes[top].codeLength = 0;
    for (int k = top; k >= n; --k) {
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

  std::int32_t count[HuffmanCodec::kNodeCount];
  std::uint64_t sum = 0;
  std::uint32_t previous = UINT32_MAX;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* entry = data + kHeaderSize + kEntrySize * static_cast<std::size_t>(i);
    const std::uint32_t c = Load32(entry);
    if (c == 0) return Fail(error, "count table holds a zero count");
    if (c > previous) return Fail(error, "count table is not in descending order");
    previous = c;
    sum += c;
    count[i] = static_cast<std::int32_t>(c);
    m_value[i] = entry[4];
  }
  if (sum != length) return Fail(error, "counts do not add up to the uncompressed length");
  if (length > wire::kMaxPayloadSize) return Fail(error, "uncompressed length above the payload limit");

  const TreeShape shape = JoinLeaves(count, n, m_child);
  m_leaves = n;
  m_root = shape.root;
  m_stream = data + header;
  m_streamBytes = size - header;
  if (shape.codeBits > std::uint64_t{m_streamBytes} * 8) return Fail(error, "code stream shorter than the counts need");

  m_length = length;
  m_tableBits = 0;
  if (n > 1 && BuildTable() > HuffmanCodec::kMaxCodeLength) {
    m_length = 0;
    return Fail(error, "code longer than the coder handles");
  }
  return true;
}

std::uint32_t HuffmanDecoder::BuildTable() {
  // Codes and depths from the root down: parents stand after their
  // children. Only codes within the table's bits are used; deeper ones may
  // hold anything above them.
  std::uint32_t code[HuffmanCodec::kNodeCount];
  std::uint8_t depth[HuffmanCodec::kNodeCount];
  code[m_root] = 0;
  depth[m_root] = 0;
  for (int k = m_root; k >= m_leaves; --k) {
    const int zero = m_child[k][0];
    const int one = m_child[k][1];
    depth[zero] = depth[one] = static_cast<std::uint8_t>(depth[k] + 1);
    code[zero] = code[k];
    code[one] = code[k] | (1u << (depth[k] & 31));
  }
  std::uint32_t longest = 0;
  std::uint32_t shortest = UINT32_MAX;
  for (int i = 0; i < m_leaves; ++i) {
    longest = std::max<std::uint32_t>(longest, depth[i]);
    shortest = std::min<std::uint32_t>(shortest, depth[i]);
  }
  if (longest > HuffmanCodec::kMaxCodeLength) return longest;

  // Small blocks get a small table: filling it must not cost more than the
  // decoding it saves. More bits than three of the longest codes buy nothing.
  const int limit = m_length >= 4096 ? kMaxTableBits : m_length >= 1024 ? 9 : 8;
  const std::uint32_t bits = std::min<std::uint32_t>(3 * longest, static_cast<std::uint32_t>(limit));
  m_tableBits = static_cast<int>(bits);

  // An entry is the code that starts its bits, then what the rest of them
  // spells: the `rest` low bits of the index past a code of `bits - rest`
  // bits. A second code fits in the rest only when it is one of the codes of
  // at most `bits - shortest` bits, so the one-symbol table `single` (a
  // code, or nothing whole) is needed for that many bits alone.
  const std::uint32_t restBits = bits - shortest;
  std::uint32_t single[1u << (kMaxTableBits - 1)];
  struct Start {
    std::uint32_t code;
    std::uint32_t entry;  // the first symbol and its length
  };
  Start starts[HuffmanCodec::kLeafCount];
  int startCount = 0;
  std::uint8_t restsUsed[kMaxTableBits + 1] = {};

  // Where no code of at most restBits bits starts, nothing whole stands.
  std::memset(single, 0, sizeof single[0] << restBits);
  if (longest > bits) {
    for (int k = m_leaves; k < m_root; ++k)
      if (depth[k] == bits)  // a code longer than the table: the node its first bits reach
        m_table[code[k]] = bits | (static_cast<std::uint32_t>(k) << kSymbolShift);
  }
  for (int i = 0; i < m_leaves; ++i) {
    const std::uint32_t length = depth[i];
    if (length > bits) continue;
    const std::uint32_t entry = length | (1u << kCountShift) | (std::uint32_t{m_value[i]} << kSymbolShift);
    if (length <= restBits)
      for (std::uint32_t k = code[i]; k < (1u << restBits); k += 1u << length) single[k] = entry;
    starts[startCount++] = {code[i], entry};
    restsUsed[bits - length] = 1;
  }

  // What `rest` bits spell: up to two more symbols whose whole codes lie
  // within them, kept at [2^rest, 2^(rest+1)) and shaped to be added to a
  // first symbol's entry.
  std::uint32_t follow[1u << kMaxTableBits];
  for (std::uint32_t rest = 0; rest <= restBits; ++rest) {
    if (!restsUsed[rest]) continue;
    std::uint32_t* const out = follow + (1u << rest);
    for (std::uint32_t j = 0; j < (1u << rest); ++j) {
      const std::uint32_t second = single[j];
      const std::uint32_t secondBits = second & kUsedMask;
      const std::uint32_t third = single[j >> secondBits];
      const std::uint32_t thirdBits = third & kUsedMask;
      const bool hasSecond = (second & kCountMask) != 0 && secondBits <= rest;
      const bool hasThird = hasSecond && (third & kCountMask) != 0 && secondBits + thirdBits <= rest;
      const std::uint32_t two = secondBits + (1u << kCountShift) + ((second >> kSymbolShift) << (kSymbolShift + 8));
      const std::uint32_t three = thirdBits + (1u << kCountShift) + ((third >> kSymbolShift) << (kSymbolShift + 16));
      out[j] = (hasSecond ? two : 0) + (hasThird ? three : 0);
    }
  }
  for (int s = 0; s < startCount; ++s) {
    const std::uint32_t length = starts[s].entry & kUsedMask;
    const std::uint32_t rest = bits - length;
    const std::uint32_t* const more = follow + (1u << rest);
    const std::uint32_t entry = starts[s].entry;
    // The code's entries: its bits, then every value of the rest above them.
    std::uint32_t* slot = m_table + starts[s].code;
    const std::uint32_t step = 1u << length;
    for (std::uint32_t j = 0; j < (1u << rest); ++j, slot += step) *slot = entry + more[j];
  }
  return longest;
}

std::int32_t HuffmanDecoder::WalkFrom(std::int32_t node, std::uint64_t& bitPosition) const {
  const std::uint64_t available = std::uint64_t{m_streamBytes} * 8;
  while (node >= m_leaves) {
    if (bitPosition >= available) return -1;
    const int bit = (m_stream[bitPosition >> 3] >> (bitPosition & 7)) & 1;
    node = m_child[node][bit];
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
      *out++ = m_value[leaf];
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

namespace {

// A place in the code stream, read in 64-bit windows: `bits` holds the next
// `count` bits (and maybe some of the byte after them), `in` the next byte to
// load.
struct BitCursor {
  const std::uint8_t* in;
  std::uint64_t bits;
  unsigned count;
  std::uint8_t* out;
};

// At least 49 bits held; needs 8 bytes from the byte of `position` on.
inline void StartAt(BitCursor& c, const std::uint8_t* stream, std::uint64_t position) {
  const unsigned skip = static_cast<unsigned>(position & 7);
  c.in = stream + (position >> 3);
  c.bits = Load64(c.in) >> skip;
  c.in += 7;
  c.count = 56 - skip;
}

inline std::uint64_t PositionOf(const BitCursor& c, const std::uint8_t* stream) {
  return static_cast<std::uint64_t>(c.in - stream) * 8 - c.count;
}

// Whole bytes that fit above the bits held; a byte already partly held is
// loaded again at the same place. At least 56 bits held after it.
inline void Refill(BitCursor& c) {
  c.bits |= Load64(c.in) << c.count;
  c.in += (63 - c.count) >> 3;
  c.count |= 56;
}

// The rest of a code longer than the table, from the node its first `used`
// bits reach, taken from the bits the cursor holds: the leaf, or the node
// reached when they run out (codes that long are rare enough to be read
// from the stream itself).
inline std::int32_t FollowHeld(BitCursor& c, std::uint32_t used, std::int32_t node, const std::int16_t (*child)[2],
                               std::int32_t leaves) {
  c.bits >>= used;
  c.count -= used;
  while (node >= leaves && c.count > 0) {
    node = child[node][c.bits & 1];
    c.bits >>= 1;
    --c.count;
  }
  return node;
}

}  // namespace

// One step: the entry's symbols stored, the stream shifted by the bits they
// used (the low six bits of the entry, all the shift looks at). A code
// longer than the table goes to `longCode`.
#define CORVANT_HUFFMAN_STEP(c, longCode)               \
  entry = table[(c).bits & mask];                       \
  if ((entry & kCountMask) == 0) goto longCode;         \
  Store32((c).out, entry >> kSymbolShift);              \
  (c).out += (entry & kCountMask) >> kCountShift;       \
  (c).bits >>= (entry & 63);                            \
  (c).count -= entry & kUsedMask;

bool HuffmanDecoder::Run(std::uint8_t*& out, std::uint8_t* end, std::uint64_t& position, std::size_t limitBytes,
                         std::string* error) const {
  const std::uint64_t mask = (std::uint64_t{1} << m_tableBits) - 1;
  const std::uint32_t* const table = m_table;
  const std::uint8_t* const last = m_stream + limitBytes - 8;
  while (end - out >= kRoom && (position >> 3) + 8 <= limitBytes) {
    BitCursor c;
    StartAt(c, m_stream, position);
    c.out = out;
    std::uint32_t entry = 0;
    for (;;) {
      CORVANT_HUFFMAN_STEP(c, longCode)
      CORVANT_HUFFMAN_STEP(c, longCode)
      CORVANT_HUFFMAN_STEP(c, longCode)
      CORVANT_HUFFMAN_STEP(c, longCode)
    next:
      if (end - c.out < kRoom || c.in > last) break;
      Refill(c);
      continue;
    longCode:
      const std::int32_t node =
          FollowHeld(c, entry & kUsedMask, static_cast<std::int32_t>(entry >> kSymbolShift), m_child, m_leaves);
      if (node < m_leaves) {
        *c.out++ = m_value[node];
        goto next;
      }
      position = PositionOf(c, m_stream);
      out = c.out;
      const std::int32_t leaf = WalkFrom(node, position);
      if (leaf < 0) return Fail(error, "code stream ends before the uncompressed length");
      *out++ = m_value[leaf];
      goto again;
    }
    position = PositionOf(c, m_stream);
    out = c.out;
  again:;
  }
  return true;
}

bool HuffmanDecoder::RunSplit(std::uint8_t*& out, std::uint8_t* end, std::uint64_t& position,
                              std::string* error) const {
  // The second half of the stream is decoded at the same time as the
  // first, from a guessed start: a prefix code falls into step with the
  // true code boundaries within a few symbols. The guess keeps the bit
  // places of its early lookups; the first half, once there, walks symbol by
  // symbol until it stands on one of them, and from there on the guess's
  // symbols are the true ones. When it never does, the first half just goes
  // on alone.
  const std::size_t half = m_streamBytes / 2;
  const std::size_t room = m_length / 2 + m_length / 8 + static_cast<std::size_t>(kRoom);
  std::uint8_t local[kLocalScratch];
  std::unique_ptr<std::uint8_t[]> allocated;
  std::uint8_t* scratch = local;
  if (room > sizeof local) {
    allocated.reset(new (std::nothrow) std::uint8_t[room]);
    if (!allocated) return true;
    scratch = allocated.get();
  }
  std::uint8_t* const scratchEnd = scratch + room;
  const std::uint64_t mask = (std::uint64_t{1} << m_tableBits) - 1;
  const std::uint32_t* const table = m_table;
  const std::uint8_t* const last = m_stream + m_streamBytes - 8;
  const std::uint8_t* const lastOfFirst = m_stream + half - 8;

  // The guess's place before each of its first groups of four lookups.
  constexpr int kMarks = 16;
  std::uint64_t marks[kMarks];
  std::size_t marksOut[kMarks];
  int markCount = 0;
  std::uint32_t entry = 0;
  BitCursor a;
  StartAt(a, m_stream, 0);
  a.out = out;
  BitCursor b;
  StartAt(b, m_stream, std::uint64_t{half} * 8);
  b.out = scratch;
  while (a.in <= lastOfFirst && end - a.out >= kRoom && b.in <= last && scratchEnd - b.out >= kRoom) {
    Refill(a);
    Refill(b);
    if (markCount < kMarks) {
      marks[markCount] = PositionOf(b, m_stream);
      marksOut[markCount++] = static_cast<std::size_t>(b.out - scratch);
    }
    CORVANT_HUFFMAN_STEP(a, firstLong)
    CORVANT_HUFFMAN_STEP(b, guessLong)
    CORVANT_HUFFMAN_STEP(a, firstLong)
    CORVANT_HUFFMAN_STEP(b, guessLong)
    CORVANT_HUFFMAN_STEP(a, firstLong)
    CORVANT_HUFFMAN_STEP(b, guessLong)
    CORVANT_HUFFMAN_STEP(a, firstLong)
    CORVANT_HUFFMAN_STEP(b, guessLong)
    continue;
  firstLong: {
    const std::int32_t node =
        FollowHeld(a, entry & kUsedMask, static_cast<std::int32_t>(entry >> kSymbolShift), m_child, m_leaves);
    if (node < m_leaves) {
      *a.out++ = m_value[node];
      continue;
    }
    std::uint64_t at = PositionOf(a, m_stream);
    const std::int32_t leaf = WalkFrom(node, at);
    if (leaf < 0) return Fail(error, "code stream ends before the uncompressed length");
    *a.out++ = m_value[leaf];
    if ((at >> 3) + 8 > half) {
      position = at;
      out = a.out;
      a.in = nullptr;  // the first half goes on below
      break;
    }
    StartAt(a, m_stream, at);
    continue;
  }
  guessLong: {
    const std::uint64_t from = PositionOf(b, m_stream);
    const std::int32_t node =
        FollowHeld(b, entry & kUsedMask, static_cast<std::int32_t>(entry >> kSymbolShift), m_child, m_leaves);
    if (node < m_leaves) {
      *b.out++ = m_value[node];
      continue;
    }
    std::uint64_t at = PositionOf(b, m_stream);
    const std::int32_t leaf = WalkFrom(node, at);
    if (leaf < 0 || (at >> 3) + 8 > m_streamBytes) {
      StartAt(b, m_stream, from);  // the guess ends before this code
      break;
    }
    *b.out++ = m_value[leaf];
    StartAt(b, m_stream, at);
    continue;
  }
  }
  if (a.in) {
    position = PositionOf(a, m_stream);
    out = a.out;
  }
  const std::uint64_t guessEnd = PositionOf(b, m_stream);
  const std::size_t guessed = static_cast<std::size_t>(b.out - scratch);
  if (!Run(out, end, position, half, error)) return false;
  for (int j = 0; out < end; ++out) {
    while (j < markCount && marks[j] < position) ++j;
    if (j == markCount) return true;  // never in step: the first half goes on
    if (marks[j] == position) {
      const std::size_t take = std::min<std::size_t>(guessed - marksOut[j], static_cast<std::size_t>(end - out));
      std::memcpy(out, scratch + marksOut[j], take);
      out += take;
      position = guessEnd;
      return true;
    }
    const std::int32_t leaf = WalkFrom(m_root, position);
    if (leaf < 0) return Fail(error, "code stream ends before the uncompressed length");
    *out = m_value[leaf];
  }
  return true;
}

#undef CORVANT_HUFFMAN_STEP

bool HuffmanDecoder::Decode(std::uint8_t* out, std::string* error) const {
  std::uint8_t* const end = out + m_length;
  if (m_leaves == 1) {
    // A single value needs no code bits.
    std::memset(out, m_value[0], m_length);
    return true;
  }
  std::uint64_t position = 0;
  if (m_length >= kSplitLength && m_streamBytes >= 64 && !RunSplit(out, end, position, error)) return false;
  if (!Run(out, end, position, m_streamBytes, error)) return false;
  return DecodeTail(out, end, position, error);
}
