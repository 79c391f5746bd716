// The octree quantiser: colours that share a leaf at 7 bits, the order and
// averages of the palette, the reduction after every pixel, indexed input,
// refused depths, and the averaging for fewer than 16 output colours.
#include "chart/picture/octree_quantizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>

#include "tests/chart/picture/picture_support.h"

namespace {

std::vector<std::uint32_t> Palette(const OctreeQuantizer& q, std::size_t size = 256) {
  std::vector<RgbQuad> table(size);
  const std::size_t n = q.setColourTable(table);
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < std::min(n, size); ++i)
    out.push_back(static_cast<std::uint32_t>(table[i].red) << 16 | static_cast<std::uint32_t>(table[i].green) << 8 |
                  table[i].blue);
  return out;
}

bool Process(OctreeQuantizer& q, const PictureCanvas& c) {
  DibView dib;
  dib.width = c.width();
  dib.height = c.height();
  dib.bitCount = 24;
  dib.bits = {c.pixels(), c.pixelBytes()};
  return q.processImage(dib);
}

}  // namespace

// 200 colours of even channels keep their own entries; two colours that
// differ only in the lowest bit share one, their rounded average.
TEST(OctreeQuantizer, SevenBitsKeepEvenColoursAndJoinALowBitPair) {
  std::vector<std::uint32_t> colors;
  for (std::uint32_t i = 0; i < 200; ++i)
    colors.push_back((2 * (i % 100)) << 16 | (40 * (i / 100) + 20) << 8 | (2 * ((i * 37) % 128)));
  colors.push_back(0x6433c9);  // (100, 51, 201)
  colors.push_back(0x6533c9);  // (101, 51, 201)
  OctreeQuantizer q(256, 7);
  ASSERT_TRUE(Process(q, picturetest::Blocks(colors, 2)));
  EXPECT_EQ(q.leafCount(), 201u);
  const auto palette = Palette(q);
  ASSERT_EQ(palette.size(), 201u);
  for (std::size_t i = 0; i < 200; ++i)
    EXPECT_EQ(std::count(palette.begin(), palette.end(), colors[i]), 1) << std::hex << colors[i];
  EXPECT_EQ(std::count(palette.begin(), palette.end(), 0x6533c9u), 1);  // 100.5 rounds up
  EXPECT_EQ(std::count(palette.begin(), palette.end(), 0x6433c9u), 0);
}

TEST(OctreeQuantizer, ColourBitsAreAtMostEight) {
  const struct {
    int bits;
    std::size_t leaves;
  } cases[] = {{7, 1}, {8, 2}, {9, 2}, {-1, 2}, {0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    OctreeQuantizer q(256, c.bits);
    q.addColor(100, 51, 201);
    q.addColor(101, 51, 201);
    EXPECT_EQ(q.leafCount(), c.leaves);
  }
}

// Sixteen reds 0..15 are sixteen leaves; a seventeenth colour makes
// seventeen, and the reduction folds the deepest node listed last: first the
// new colour's own parent (one child: nothing gained), then the parent of
// 14 and 15.
TEST(OctreeQuantizer, ReductionFoldsTheDeepestLastListedNode) {
  OctreeQuantizer q(16, 8);
  for (int r = 0; r < 16; ++r) q.addColor(static_cast<std::uint8_t>(r), 0, 0);
  EXPECT_EQ(q.leafCount(), 16u);
  q.addColor(16, 0, 0);
  EXPECT_EQ(q.leafCount(), 16u);
  std::vector<std::uint32_t> expected;
  for (std::uint32_t r = 0; r < 14; ++r) expected.push_back(r << 16);
  expected.push_back(15u << 16);  // (14 + 15) / 2 + 0.5
  expected.push_back(16u << 16);
  EXPECT_EQ(Palette(q), expected);
}

TEST(OctreeQuantizer, NeverHoldsMoreLeavesThanAllowed) {
  std::mt19937 gen(3);
  OctreeQuantizer q(256, 7);
  for (int i = 0; i < 20000; ++i) {
    const auto c = gen();
    q.addColor(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c >> 16));
    ASSERT_LE(q.leafCount(), 256u) << i;
  }
  EXPECT_GT(q.leafCount(), 16u);
  EXPECT_LE(Palette(q).size(), 256u);
}

// Fewer than 16 output colours: consecutive leaves averaged by pixel count.
TEST(OctreeQuantizer, FewOutputColoursAverageGroupsOfLeaves) {
  OctreeQuantizer q(4, 8);
  for (int i = 0; i < 16; ++i) q.addColor(static_cast<std::uint8_t>(16 * i), 0, 0);
  q.addColor(0, 0, 0);
  q.addColor(0, 0, 0);  // red 0 three times
  // (0·3 + 16 + 32 + 48) / 6 = 16; (64+80+96+112)/4 = 88; then 152, 216.
  EXPECT_EQ(Palette(q), (std::vector<std::uint32_t>{16u << 16, 88u << 16, 152u << 16, 216u << 16}));
  OctreeQuantizer few(8, 8);
  few.addColor(1, 2, 3);
  few.addColor(4, 5, 6);
  EXPECT_EQ(Palette(few), (std::vector<std::uint32_t>{0x010203, 0x040506}));
}

namespace {

// A packed bitmap: info header, palette, rows.
std::vector<std::uint8_t> Packed(int width, int height, int bits, const std::vector<RgbQuad>& palette,
                                 const std::vector<std::uint8_t>& rows, std::uint32_t clrUsed) {
  std::vector<std::uint8_t> b(40, 0);
  auto put = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(0, 40, 4);
  put(4, static_cast<std::uint32_t>(width), 4);
  put(8, static_cast<std::uint32_t>(height), 4);
  put(12, 1, 2);
  put(14, static_cast<std::uint32_t>(bits), 2);
  put(32, clrUsed, 4);
  for (const RgbQuad& c : palette) b.insert(b.end(), {c.blue, c.green, c.red, c.reserved});
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

std::vector<RgbQuad> Reds(int n) {
  std::vector<RgbQuad> p;
  for (int i = 0; i < n; ++i) p.push_back({0, 0, static_cast<std::uint8_t>(i * 16), 0});
  return p;
}

}  // namespace

// Indexed pixels: each entry's red is 16 × its index, so the one averaged
// output colour tells which entries were read how often.
TEST(OctreeQuantizer, ReadsIndexedPixelsThroughThePalette) {
  const struct {
    const char* name;
    int width, bits;
    std::uint32_t clrUsed;
    std::vector<std::uint8_t> rows;  // two rows, each padded to 4 bytes
    std::size_t leaves;
    std::uint8_t averageRed;
  } cases[] = {
      // 8 bits: indexes 1, 2, 3 and 4, 4, 4.
      {"8 bits", 3, 8, 16, {1, 2, 3, 0, 4, 4, 4, 0}, 4, 48},
      // 4 bits, odd width: high nibble first; 1,2,3 and 5,5,5.
      {"4 bits", 3, 4, 16, {0x12, 0x30, 0, 0, 0x55, 0x50, 0, 0}, 4, 56},
      // 1 bit, ten pixels crossing a byte: 1000000001 and 0000000000.
      {"1 bit", 10, 1, 0, {0x80, 0x40, 0, 0, 0, 0, 0, 0}, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OctreeQuantizer q(1, 8);
    const auto dib = Packed(c.width, 2, c.bits, Reds(c.bits == 1 ? 2 : 16), c.rows, c.clrUsed);
    ASSERT_TRUE(q.processImage(dib));
    EXPECT_EQ(q.leafCount(), c.leaves);
    const auto palette = Palette(q);
    ASSERT_EQ(palette.size(), 1u);
    EXPECT_EQ(palette[0] >> 16, c.averageRed);
  }
}

TEST(OctreeQuantizer, RefusesOtherDepthsAndShortBitmaps) {
  OctreeQuantizer q(256, 7);
  q.addColor(10, 20, 30);
  for (int bits : {0, 2, 16, 32}) {
    SCOPED_TRACE(bits);
    EXPECT_FALSE(q.processImage(Packed(2, 2, bits, {}, std::vector<std::uint8_t>(64, 0x33), 0)));
  }
  // 24 bits, 4 × 2, but one row's bytes are missing.
  EXPECT_FALSE(q.processImage(Packed(4, 2, 24, {}, std::vector<std::uint8_t>(12, 0x33), 0)));
  // A palette longer than the bitmap.
  EXPECT_FALSE(q.processImage(Packed(1, 1, 8, {}, {0, 0, 0, 0}, 200)));
  EXPECT_FALSE(q.processImage(std::span<const std::uint8_t>()));
  EXPECT_EQ(q.leafCount(), 1u);
  EXPECT_EQ(Palette(q), (std::vector<std::uint32_t>{0x0a141e}));

  // With nothing added the table is left as it was.
  OctreeQuantizer empty(256, 7);
  EXPECT_FALSE(empty.processImage(Packed(2, 2, 16, {}, std::vector<std::uint8_t>(64, 0), 0)));
  std::array<RgbQuad, 4> table;
  table.fill({1, 2, 3, 4});
  EXPECT_EQ(empty.setColourTable(table), 0u);
  EXPECT_EQ(table[0], (RgbQuad{1, 2, 3, 4}));
}
