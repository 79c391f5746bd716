#pragma once
// HuffmanCodec: the static Huffman coder of compressed frames. The output
// carries its count table, so the receiver builds the same tree:
//
//   u32 uncompressed length L
//   u8  n - 1          (n distinct byte values, 1 to 256)
//   n x {u32 count, u8 value}, counts descending (ties in any order)
//   code stream, least significant bit first, codes root branch first
//
// Both sides build the tree the same way from the transmitted order, so an
// encoder may order equal counts as it likes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HuffmanNode {
  std::int32_t count = 0;   // compared as signed 32-bit numbers
  std::uint8_t value = 0;
  std::uint64_t code = 0;   // branch bits, the root's branch in bit 0
  std::uint32_t codeLength = 0;
  std::int16_t parent = -1;
  std::int16_t child0 = -1;
  std::int16_t child1 = -1;
};

class HuffmanCodec {
 public:
  // 256 leaves, then room for the 255 internal nodes a full tree needs.
  static constexpr int kNodeCount = 511;
  static constexpr int kLeafCount = 256;
  // Codes are written and read through a 64-bit window; the counts a payload
  // within wire::kMaxPayloadSize can carry stay far below this depth.
  static constexpr std::uint32_t kMaxCodeLength = 56;

  // Compresses 1 to wire::kMaxPayloadSize bytes into `out`. False (and `out`
  // empty) for a length outside that range.
  static bool Compress(const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>& out);

  // Expands a compressed block into `out`. False on a damaged or hostile
  // block (with the reason in `error` when given); never reads outside
  // [data, data + size).
  static bool Decompress(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                         std::string* error = nullptr);

  // Builds the tree over the leading leaves of `nodes` (up to the first of
  // count 0, at most 256), which must stand in the transmitted order. Internal
  // nodes go after the leaves in use. Returns the number of leaves; `root`
  // gets the root's index. With computeCodes every node gets its code and
  // code length.
  static int BuildTree(HuffmanNode* nodes, bool computeCodes, int* root = nullptr);
};

// The decoding half, in two steps so that a caller can place the output
// where it wants it (the frame codec expands straight into a CIOBuffer).
class HuffmanDecoder {
 public:
  HuffmanDecoder() {}

  // Reads and checks the table of a compressed block. False when the block
  // is damaged: a short table, counts that are not descending or do not add
  // up to the length, a length above the payload limit, or fewer code bits
  // than the counts need.
  bool Init(const std::uint8_t* data, std::size_t size, std::string* error = nullptr);

  std::uint32_t OutputLength() const { return m_length; }

  // Decodes exactly OutputLength() bytes into `out`. False when the code
  // stream ends early.
  bool Decode(std::uint8_t* out, std::string* error = nullptr) const;

 private:
  // One lookup over the next m_tableBits stream bits gives up to three
  // symbols: the bits they use in the low four bits (so that the entry
  // itself can shift the stream), their number in bits 6-7 and the symbols
  // from bit 8 on. For the prefix of a code longer than the table the number
  // is 0, the bits used are the table's and the node reached stands from
  // bit 8 on.
  static constexpr int kMaxTableBits = 12;
  static constexpr std::uint32_t kMaxSymbols = 3;
  static constexpr std::uint32_t kUsedMask = 0x0F;
  static constexpr int kCountShift = 6;
  static constexpr std::uint32_t kCountMask = 0xC0;
  static constexpr int kSymbolShift = 8;

  // Fills the table from the tree; returns the longest code's length (and
  // fills nothing when it is above what the coder handles).
  std::uint32_t BuildTable();
  // Every lookup stores four bytes and keeps up to three; four lookups of at
  // most 12 bits each take no more than the 56 bits a refill guarantees.
  static constexpr std::ptrdiff_t kRoom = 4 * kMaxSymbols + 4;
  // Blocks from this length on decode their two halves side by side, with
  // the second half's symbols kept on the stack up to kLocalScratch bytes.
  static constexpr std::uint32_t kSplitLength = 1024;
  static constexpr std::size_t kLocalScratch = 4096;

  // Table lookups while 16 bytes of output and 8 bytes of stream below
  // `limitBytes` remain.
  bool Run(std::uint8_t*& out, std::uint8_t* end, std::uint64_t& position, std::size_t limitBytes,
           std::string* error) const;
  bool RunSplit(std::uint8_t*& out, std::uint8_t* end, std::uint64_t& position, std::string* error) const;
  bool DecodeTail(std::uint8_t* out, std::uint8_t* end, std::uint64_t bitPosition, std::string* error) const;
  std::int32_t WalkFrom(std::int32_t node, std::uint64_t& bitPosition) const;
  bool Fail(std::string* error, const char* reason) const;

  // Left unset until Init fills what it uses: a decoder is made for every
  // compressed frame, and clearing them each time costs more than decoding a
  // small one. Leaves are the nodes below m_leaves; m_child holds the
  // branches of the others.
  std::int16_t m_child[HuffmanCodec::kNodeCount][2];
  std::uint8_t m_value[HuffmanCodec::kLeafCount];
  std::uint32_t m_table[1u << kMaxTableBits];
  int m_tableBits = 0;
  int m_root = 0;
  int m_leaves = 0;
  std::uint32_t m_length = 0;
  const std::uint8_t* m_stream = nullptr;
  std::size_t m_streamBytes = 0;
};
