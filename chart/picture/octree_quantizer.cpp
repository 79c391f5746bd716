/*
 * Builds a palette by summing pixels in the leaves of an octree. Bitmaps are unpacked into single
 * colours, addColor() walks each one down to a leaf and adds it there, and reduce() folds nodes
 * while there are too many leaves. setColourTable() then turns the leaf sums into averages and
 * leaves the tree unchanged, so further pictures can still be added afterwards. The inner nodes
 * stand in one linked list per level, which is how reduce() finds the deepest one without a search
 * of the tree.
 */
#include "chart/picture/octree_quantizer.h"

#include <algorithm>
#include <cmath>

// Only leaves carry counts and sums; an inner node's stay zero until it is folded. The children
// are owned by the node, while next is just a link.
struct OctreeQuantizer::Node {
  bool isLeaf = false;
  std::uint64_t pixelCount = 0;
  std::uint64_t redSum = 0, greenSum = 0, blueSum = 0, alphaSum = 0;
  Node* children[8] = {};
  Node* next = nullptr;  // in its level's reducible list
};

namespace {

// Adding a half rounds to nearest: a sum of 7 over 2 pixels gives 4. The count must not be 0,
// which holds for leaves since each is made for a pixel.
std::uint8_t Average(std::uint64_t sum, std::uint64_t count) {
  const double v = static_cast<double>(sum) / static_cast<double>(count) + 0.5;
  return static_cast<std::uint8_t>(std::min(v, 255.0));
}

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

OctreeQuantizer::OctreeQuantizer(int maxColors, int colorBits)
    : m_depth(colorBits < 0 || colorBits > 8 ? 8 : colorBits),
      m_maxLeaves(static_cast<std::size_t>(std::max(maxColors, 16))),
      m_outputColors(static_cast<std::size_t>(std::max(maxColors, 0))) {
  // The lists of inner nodes need levels 0 to depth - 1; the slot at the depth itself stays empty,
  // as nodes there are leaves.
  m_reducible.assign(static_cast<std::size_t>(m_depth) + 1, nullptr);
}

OctreeQuantizer::~OctreeQuantizer() { FreeNode(m_root); }

void OctreeQuantizer::FreeNode(Node* node) {
  if (!node) return;
  for (Node* child : node->children) FreeNode(child);
  delete node;
}

void OctreeQuantizer::addColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
  // Alpha takes part in the repeat test below but not in the descent, so colours differing only in
  // alpha share a leaf and their alphas are averaged.
  const std::uint32_t color = static_cast<std::uint32_t>(alpha) << 24 | static_cast<std::uint32_t>(red) << 16 |
                              static_cast<std::uint32_t>(green) << 8 | blue;
  Node* node = nullptr;
  if (m_lastLeaf && color == m_lastColor) {
    node = m_lastLeaf;
  } else {
    Node** slot = &m_root;
    for (int level = 0;; ++level) {
      if (!*slot) {
        *slot = new Node;
        if (level == m_depth) {
          (*slot)->isLeaf = true;
          ++m_leafCount;
        } else {
          (*slot)->next = m_reducible[static_cast<std::size_t>(level)];
          m_reducible[static_cast<std::size_t>(level)] = *slot;
        }
      }
      node = *slot;
      // A folded node is a leaf above the full depth, so later colours of its branch stop here and
      // join its sums.
      if (node->isLeaf) break;
      const int shift = 7 - level;
      // One bit of each channel, highest first, picks the child: red 200, green 100, blue 50 give
      // child 4 at level 0 and child 6 at level 1.
      const int index = ((red >> shift) & 1) << 2 | ((green >> shift) & 1) << 1 | ((blue >> shift) & 1);
      slot = &node->children[index];
    }
  }
  ++node->pixelCount;
  node->redSum += red;
  node->greenSum += green;
  node->blueSum += blue;
  node->alphaSum += alpha;
  m_lastLeaf = node;
  m_lastColor = color;
  while (m_leafCount > m_maxLeaves && reduce()) m_lastLeaf = nullptr;
}

bool OctreeQuantizer::reduce() {
  // The search starts one level above the full depth. Since no deeper list has an entry, all
  // children of the node it finds are leaves.
  int level = m_depth - 1;
  while (level > 0 && !m_reducible[static_cast<std::size_t>(level)]) --level;
  if (level < 0) return false;
  Node* node = m_reducible[static_cast<std::size_t>(level)];
  if (!node) return false;
  m_reducible[static_cast<std::size_t>(level)] = node->next;
  node->next = nullptr;
  std::size_t children = 0;
  for (Node*& child : node->children) {
    if (!child) continue;
    // The node's own sums are still zero here, so it ends up with exactly the totals of its
    // children.
    node->pixelCount += child->pixelCount;
    node->redSum += child->redSum;
    node->greenSum += child->greenSum;
    node->blueSum += child->blueSum;
    node->alphaSum += child->alphaSum;
    FreeNode(child);
    child = nullptr;
    ++children;
  }
  // Three children becoming one leaf lower the count by two. A single child lowers it by nothing,
  // and the loop in addColor() then folds another node.
  node->isLeaf = true;
  // Every listed node has a child: the colour that made it went on down.
  m_leafCount -= children - 1;
  return true;
}

bool OctreeQuantizer::processImage(const DibView& dib) {
  const int b = dib.bitCount;
  if (b != 1 && b != 4 && b != 8 && b != 24) return false;
  if (dib.width < 0) return false;
  const std::size_t w = static_cast<std::size_t>(dib.width);
  const std::size_t h = static_cast<std::size_t>(std::abs(static_cast<long long>(dib.height)));
  // Rounds the row's bits up to whole 32-bit words: 10 pixels of 1 bit take 4 bytes, 3 pixels of
  // 24 bits take 12.
  const std::size_t stride = (static_cast<std::size_t>(b) * w + 31) / 32 * 4;
  // Dividing keeps a huge height from overflowing a product. The stride is 0 only for a width of
  // 0, where no pixel is read.
  if (h != 0 && stride != 0 && dib.bits.size() / stride < h) return false;
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = dib.bits.data() + y * stride;
    if (b == 24) {
      for (std::size_t x = 0; x < w; ++x) addColor(row[3 * x + 2], row[3 * x + 1], row[3 * x], 0);
      continue;
    }
    for (std::size_t x = 0; x < w; ++x) {
      // Packed pixels start at the high end of a byte: with 1 bit, pixel 9 is bit 6 of byte 1.
      std::size_t index;
      if (b == 8)
        index = row[x];
      else if (b == 4)
        index = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0f;
      else
        index = (row[x / 8] >> (7 - x % 8)) & 1;
      const RgbQuad c = index < dib.palette.size() ? dib.palette[index] : RgbQuad{};
      addColor(c.red, c.green, c.blue, c.reserved);
    }
  }
  return true;
}

bool OctreeQuantizer::processImage(std::span<const std::uint8_t> packed) {
  if (packed.size() < 40) return false;
  const std::uint8_t* h = packed.data();
  const std::uint32_t headerSize = Le32(h);
  if (headerSize < 40 || headerSize > packed.size()) return false;
  DibView dib;
  dib.width = static_cast<std::int32_t>(Le32(h + 4));
  dib.height = static_cast<std::int32_t>(Le32(h + 8));
  dib.bitCount = static_cast<std::uint16_t>(h[14] | h[15] << 8);
  std::size_t colors = Le32(h + 32);
  // A count of 0 stands for the full palette, so 8 bits give 256 entries or 1024 bytes.
  if (colors == 0 && dib.bitCount <= 8) colors = std::size_t{1} << dib.bitCount;
  if (dib.bitCount > 8) colors = 0;
  const std::size_t rest = packed.size() - headerSize;
  // Has to come before the spans are made, as it proves that the palette lies within the data.
  if (colors > rest / 4) return false;
  dib.palette = {reinterpret_cast<const RgbQuad*>(h + headerSize), colors};
  dib.bits = packed.subspan(headerSize + colors * 4);
  return processImage(dib);
}

void OctreeQuantizer::collectLeaves(const Node* node, std::vector<const Node*>& out) const {
  if (!node) return;
  if (node->isLeaf) {
    out.push_back(node);
    return;
  }
  for (const Node* child : node->children) collectLeaves(child, out);
}

std::size_t OctreeQuantizer::setColourTable(std::span<RgbQuad> table) const {
  std::vector<const Node*> leaves;
  collectLeaves(m_root, leaves);
  std::vector<RgbQuad> palette;
  auto entry = [](std::uint64_t r, std::uint64_t g, std::uint64_t b, std::uint64_t a, std::uint64_t n) {
    return RgbQuad{Average(b, n), Average(g, n), Average(r, n), Average(a, n)};
  };
  const std::size_t L = leaves.size();
  const std::size_t n = m_outputColors;
  // From 16 colours up the tree's own limit equals the output size, so the leaves always fit.
  // Below that the tree may still hold 16 leaves, more than wanted.
  if (n > 15 || L <= n) {
    for (const Node* leaf : leaves)
      palette.push_back(entry(leaf->redSum, leaf->greenSum, leaf->blueSum, leaf->alphaSum, leaf->pixelCount));
  } else {
    for (std::size_t j = 0; j < n; ++j) {
      std::uint64_t r = 0, g = 0, b = 0, a = 0, count = 0;
      // The integer bounds cover each leaf once: 16 leaves in 5 groups split at 3, 6, 9 and 12, so
      // the last group has four. With more leaves than groups, none is empty.
      for (std::size_t i = j * L / n; i < (j + 1) * L / n; ++i) {
        r += leaves[i]->redSum;
        g += leaves[i]->greenSum;
        b += leaves[i]->blueSum;
        a += leaves[i]->alphaSum;
        count += leaves[i]->pixelCount;
      }
      palette.push_back(count ? entry(r, g, b, a, count) : RgbQuad{});
    }
  }
  std::copy_n(palette.begin(), std::min(palette.size(), table.size()), table.begin());
  return palette.size();
}
