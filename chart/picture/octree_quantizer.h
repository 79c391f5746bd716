#pragma once
// OctreeQuantizer: reduces the colours of a picture to a palette (256 for a
// GIF). Each colour goes down an octree by the bits of its red, green and
// blue, one level per bit, to a leaf at the colour depth; whenever the tree
// holds more leaves than allowed, the deepest reducible node folds its
// children into itself. The reduction runs after every added pixel, so the
// tree never holds more than the maximum number of leaves.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A palette entry as a bitmap stores it: blue, green, red, reserved (which
// carries the alpha of the colours it stands for).
struct RgbQuad {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  std::uint8_t reserved = 0;
  bool operator==(const RgbQuad&) const = default;
};

// A device-independent bitmap in memory: its info header's fields, its
// palette and its pixel rows (each padded to a multiple of 4 bytes).
struct DibView {
  std::int32_t width = 0;
  std::int32_t height = 0;  // rows, whichever way they run
  std::uint16_t bitCount = 0;
  std::span<const RgbQuad> palette;  // for 1, 4 and 8 bits
  std::span<const std::uint8_t> bits;
};

class OctreeQuantizer {
 public:
  // maxColors: the palette size wanted (the tree keeps at least 16 leaves);
  // colorBits: the bits of each channel that count, at most 8 (a larger or
  // negative value gives 8).
  OctreeQuantizer(int maxColors, int colorBits);
  ~OctreeQuantizer();
  OctreeQuantizer(const OctreeQuantizer&) = delete;
  OctreeQuantizer& operator=(const OctreeQuantizer&) = delete;

  // Adds every pixel of the bitmap, rows in memory order. Depths other than
  // 1, 4, 8 and 24 bits, and a bitmap whose rows need more bytes than it
  // has, are refused (false) and leave the tree as it was. A pixel index
  // beyond the palette reads as black.
  bool processImage(const DibView& dib);
  // The same for a packed bitmap: a 40-byte info header, the palette
  // (biClrUsed entries, or 2^bits when that is 0 and bits ≤ 8), the rows.
  bool processImage(std::span<const std::uint8_t> packedDib);

  void addColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 0);

  std::size_t leafCount() const { return m_leafCount; }
  // Writes the palette into `table` (as many entries as fit) and returns the
  // number of entries the palette has. With more than 15 output colours the
  // leaves are the palette, depth first and children in index order; with
  // fewer, leaves beyond the output colours are averaged in consecutive
  // groups, weighted by their pixel counts.
  std::size_t setColourTable(std::span<RgbQuad> table) const;

 private:
  struct Node;
  bool reduce();  // false when no node is left to fold
  void collectLeaves(const Node* node, std::vector<const Node*>& out) const;
  static void FreeNode(Node* node);

  Node* m_root = nullptr;
  std::size_t m_leafCount = 0;
  std::vector<Node*> m_reducible;  // one list head per level 0..depth
  int m_depth;
  std::size_t m_maxLeaves;
  std::size_t m_outputColors;
  // The leaf the last colour went to: the next pixel of the same colour
  // goes straight there (pictures have long runs of one colour). A
  // reduction may free that leaf, so it is forgotten then.
  Node* m_lastLeaf = nullptr;
  std::uint32_t m_lastColor = 0;
};
