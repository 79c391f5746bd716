// The picture writers: the BMP layout, the GIF palette and indexes read back
// with giflib, the JPEG read back with libjpeg, and failures that must leave
// nothing behind (a missing folder, a file-size limit, an encoder error).
#include "chart/picture/picture_file_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "chart/picture/bmp_reader.h"
#include "tests/chart/picture/picture_support.h"
#include "tests/support/test_support.h"

namespace {

using picturetest::ReadFile;
using picturetest::ReadJpeg;
using picturetest::JpegInfo;

std::uint32_t Le(const std::string& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

TEST(PictureFileWriter, BmpOfThreeByTwo) {
  testsupport::TempDir dir;
  PixelCanvas canvas(3, 2);
  canvas.setPixel(0, 0, 0x112233);  // top left
  canvas.setPixel(2, 1, 0x445566);  // bottom right
  const auto path = dir.path() / "small.bmp";
  PictureFileWriter writer(path);
  ASSERT_TRUE(writer.writeBmp(canvas)) << writer.error();
  const std::string b = ReadFile(path);
  ASSERT_EQ(b.size(), 78u);
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(Le(b, 2, 4), 78u);
  EXPECT_EQ(Le(b, 6, 4), 0u);
  EXPECT_EQ(Le(b, 10, 4), 54u);
  EXPECT_EQ(Le(b, 14, 4), 40u);
  EXPECT_EQ(Le(b, 18, 4), 3u);
  EXPECT_EQ(Le(b, 22, 4), 2u);
  EXPECT_EQ(Le(b, 26, 2), 1u);
  EXPECT_EQ(Le(b, 28, 2), 24u);
  EXPECT_EQ(Le(b, 30, 4), 0u);
  // Bottom row first, blue-green-red, 9 bytes padded to 12.
  EXPECT_EQ(b.substr(54 + 6, 3), "\x66\x55\x44");
  EXPECT_EQ(b.substr(54 + 9, 3), std::string(3, '\0'));
  EXPECT_EQ(b.substr(66, 3), "\x33\x22\x11");

  std::string error;
  const auto back = ReadBmp24File(path, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->pixel(0, 0), 0x112233u);
  EXPECT_EQ(back->pixel(2, 1), 0x445566u);
  EXPECT_EQ(back->pixel(1, 1), 0xffffffu);
}

// Converted from a BMP as the probe does: the GIF's palette holds the 200
// colours exactly and one entry for the pair that differs in bit 0 only,
// and each pixel's index gives its colour's entry.
TEST(PictureFileWriter, GifPaletteAndIndexes) {
  testsupport::TempDir dir;
  std::vector<std::uint32_t> colors;
  for (std::uint32_t i = 0; i < 200; ++i)
    colors.push_back((2 * (i % 100)) << 16 | (40 * (i / 100) + 20) << 8 | (2 * ((i * 37) % 128)));
  colors.push_back(0x6433c9);
  colors.push_back(0x6533c9);
  const PixelCanvas drawn = picturetest::Blocks(colors, 7);  // the last row is partly white
  std::string error;
  ASSERT_TRUE(WritePictureFile(drawn, dir.path() / "in.bmp", error)) << error;
  const auto canvas = ReadBmp24File(dir.path() / "in.bmp", error);
  ASSERT_TRUE(canvas) << error;
  ASSERT_TRUE(WritePictureFile(*canvas, dir.path() / "out.GIF", error)) << error;

  const auto gif = picturetest::ReadGif(dir.path() / "out.GIF");
  ASSERT_EQ(gif.palette.size(), 256u);
  EXPECT_EQ(gif.width, canvas->width());
  EXPECT_EQ(gif.height, canvas->height());
  EXPECT_FALSE(gif.interlaced);
  const auto used = std::find(gif.palette.begin(), gif.palette.end(), 0x6533c9u);
  ASSERT_NE(used, gif.palette.end());
  EXPECT_EQ(std::count(gif.palette.begin(), gif.palette.end(), 0x6433c9u), 0);
  for (std::size_t i = 0; i < 200; ++i)
    EXPECT_EQ(std::count(gif.palette.begin(), gif.palette.end(), colors[i]), 1) << std::hex << colors[i];
  ASSERT_EQ(gif.indexes.size(), static_cast<std::size_t>(gif.width * gif.height));
  int wrong = 0;
  for (int y = 0; y < gif.height; ++y)
    for (int x = 0; x < gif.width; ++x) {
      std::uint32_t want = canvas->pixel(x, y);
      if (want == 0x6433c9) want = 0x6533c9;
      if (gif.palette[gif.indexes[static_cast<std::size_t>(y * gif.width + x)]] != want) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

TEST(PaletteMapper, NearestEntryTiesToTheLowerIndex) {
  std::array<RgbQuad, 256> palette{};  // zeroed: every unused entry is black
  palette[0] = {0, 0, 10, 0};          // red 10
  palette[1] = {0, 0, 20, 0};          // red 20
  palette[2] = {0, 0, 255, 0};
  PaletteMapper mapper(palette);
  EXPECT_EQ(mapper.map(15, 0, 0), 0);  // as near to 10 as to 20
  EXPECT_EQ(mapper.map(16, 0, 0), 1);
  EXPECT_EQ(mapper.map(15, 0, 0), 0);  // remembered
  EXPECT_EQ(mapper.map(200, 0, 0), 2);
  EXPECT_EQ(mapper.map(0, 0, 0), 3);   // the first zeroed entry
}

TEST(PictureFileWriter, JpegIsBaselineWithUnitTablesAndClose) {
  testsupport::TempDir dir;
  const PixelCanvas canvas = picturetest::ChartLike(645, 401);
  const auto path = dir.path() / "chart.jpg";
  PictureFileWriter writer(path);
  ASSERT_TRUE(writer.writeJpeg(canvas)) << writer.error();
  const JpegInfo jpeg = ReadJpeg(ReadFile(path));
  ASSERT_TRUE(jpeg.read);
  EXPECT_FALSE(jpeg.progressive);
  EXPECT_TRUE(jpeg.baseline);
  EXPECT_TRUE(jpeg.tablesAllOne);
  ASSERT_EQ(jpeg.width, 645);
  ASSERT_EQ(jpeg.height, 401);
  ASSERT_EQ(jpeg.components, 3);
  for (double e : picturetest::MeanError(jpeg, [&](int x, int y) { return canvas.pixel(x, y); })) EXPECT_LT(e, 2.0);
}

const char* const kFormats[] = {"bmp", "jpg", "gif"};

bool Write(const char* format, const PictureCanvas& canvas, const std::filesystem::path& path, std::string& why) {
  PictureFileWriter writer(path);
  const std::string f = format;
  const bool ok = f == "bmp" ? writer.writeBmp(canvas) : f == "jpg" ? writer.writeJpeg(canvas) : writer.writeGif(canvas);
  why = writer.error();
  return ok;
}

TEST(PictureFileWriter, AMissingFolderCreatesNothing) {
  testsupport::TempDir dir;
  const PixelCanvas canvas(4, 4);
  for (const char* format : kFormats) {
    SCOPED_TRACE(format);
    std::string why;
    EXPECT_FALSE(Write(format, canvas, dir.path() / "missing" / (std::string("a.") + format), why));
    EXPECT_NE(why.find("missing"), std::string::npos) << why;
  }
  EXPECT_TRUE(picturetest::Listing(dir.path()).empty());
}

// A write that stops at the file-size limit fails, and neither the picture
// nor its temporary file is left; an older picture of that name stays.
TEST(PictureFileWriter, AFileSizeLimitLeavesNothingBehind) {
  testsupport::TempDir dir;
  const PixelCanvas canvas = picturetest::ChartLike(300, 200);
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  for (const char* format : kFormats) {
    SCOPED_TRACE(format);
    const auto path = dir.path() / (std::string("chart.") + format);
    rlimit limited = old;
    limited.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string why;
    const bool ok = Write(format, canvas, path, why);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(picturetest::Listing(dir.path()).empty());
  }
  // An older picture survives a failed write over it.
  ASSERT_TRUE(platform::files::ReplaceFileContents(dir.path() / "old.bmp", "old"));
  rlimit limited = old;
  limited.rlim_cur = 2000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  std::string why;
  const bool ok = Write("bmp", canvas, dir.path() / "old.bmp", why);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadFile(dir.path() / "old.bmp"), "old");
  EXPECT_EQ(picturetest::Listing(dir.path()).size(), 1u);
}

// libjpeg refuses a picture wider than 65500 pixels: the writer reports it
// instead of the library ending the process.
TEST(PictureFileWriter, JpegErrorsComeBackToTheWriter) {
  testsupport::TempDir dir;
  const PixelCanvas wide(70000, 1);
  PictureFileWriter writer(dir.path() / "wide.jpg");
  EXPECT_FALSE(writer.writeJpeg(wide));
  EXPECT_NE(writer.error().find("JPEG"), std::string::npos) << writer.error();
  EXPECT_TRUE(picturetest::Listing(dir.path()).empty());
  // The writer writes one picture; after a failure it writes no other.
  EXPECT_FALSE(writer.writeBmp(PixelCanvas(2, 2)));
  EXPECT_TRUE(picturetest::Listing(dir.path()).empty());
}

TEST(PictureFileWriter, PicksTheFormatByExtension) {
  testsupport::TempDir dir;
  const PixelCanvas canvas(8, 8);
  const struct {
    const char* name;
    const char* magic;
  } cases[] = {{"a.bmp", "BM"}, {"b.JPG", "\xff\xd8"}, {"c.jpeg", "\xff\xd8"}, {"d.gif", "GIF8"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(WritePictureFile(canvas, dir.path() / c.name, error)) << error;
    EXPECT_EQ(ReadFile(dir.path() / c.name).rfind(c.magic, 0), 0u);
  }
  std::string error;
  EXPECT_FALSE(WritePictureFile(canvas, dir.path() / "e.png", error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "e.png"));
}

TEST(BmpReader, RefusesWhatItCannotRead) {
  testsupport::TempDir dir;
  std::string error;
  ASSERT_TRUE(WritePictureFile(PixelCanvas(5, 3), dir.path() / "ok.bmp", error));
  const std::string good = ReadFile(dir.path() / "ok.bmp");
  std::string bits32 = good;
  bits32[28] = 32;
  std::string flipped = good;  // a negative height: rows stored top-down
  flipped[22] = static_cast<char>(0xfd);
  flipped[23] = flipped[24] = flipped[25] = static_cast<char>(0xff);
  const struct {
    const char* name;
    std::string bytes;
    bool ok;
  } cases[] = {{"whole", good, true},
               {"top-down", flipped, true},
               {"short by a byte", good.substr(0, good.size() - 1), false},
               {"32 bits", bits32, false},
               {"not a BMP", "GIF89a" + good.substr(6), false},
               {"header only", good.substr(0, 54), false},
               {"empty", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_EQ(ReadBmp24(c.bytes, why).has_value(), c.ok) << why;
  }
}

}  // namespace
