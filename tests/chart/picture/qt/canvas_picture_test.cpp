// Pictures of a drawing on the Qt memory canvas: the BMP is the canvas's
// own headers and pixels, the JPEG decodes close to the drawing, and the
// GIF's palette entries give each pixel's colour.
#include <gtest/gtest.h>

#include <set>

#include "chart/picture/memory_canvas_picture.h"
#include "platform/gdi/memory_canvas.h"
#include "platform/gdi/qt/qt_dc.h"
#include "tests/chart/picture/picture_support.h"
#include "tests/support/test_support.h"

namespace platform::gdi {
namespace {

namespace g = platform::gdi;

// A chart as the chart engine draws one: a white pane, a grey grid, candle
// bodies and wicks, a dashed line and a frame.
void DrawChart(g::MemoryCanvas& canvas) {
  g::Dc& dc = canvas.dc();
  const int w = canvas.width(), h = canvas.height();
  dc.SelectObject(g::CreatePen(PS_SOLID, 1, RGB(200, 200, 200)));
  for (int x = 0; x < w; x += 60) {
    dc.MoveTo(x, 0);
    dc.LineTo(x, h);
  }
  for (int y = 0; y < h; y += 40) {
    dc.MoveTo(0, y);
    dc.LineTo(w, y);
  }
  dc.SelectObject(g::CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
  for (int i = 0; 10 * i + 8 < w; ++i) {
    const int x = 10 * i, mid = h / 2 + (i * 29) % 81 - 40, half = 4 + (i * 7) % 20;
    dc.MoveTo(x + 4, mid - half - 8);
    dc.LineTo(x + 4, mid + half + 8);
    dc.SelectObject(g::CreateSolidBrush(i % 3 ? RGB(0, 160, 0) : RGB(208, 0, 0)));
    dc.Rectangle(x + 1, mid - half, x + 8, mid + half);
  }
  dc.SelectObject(g::CreatePen(PS_DASH, 1, RGB(0, 0, 255)));
  dc.MoveTo(0, h / 4);
  dc.LineTo(w, h / 4 + 30);
}

class CanvasPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    g::EnsureGuiApplication();
    DrawChart(canvas);
  }
  std::uint32_t Pixel(int x, int y) const {
    const COLORREF c = canvas.dc().GetPixel(x, y);
    return static_cast<std::uint32_t>(GetRValue(c)) << 16 | static_cast<std::uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
  }

  g::QImageDc reference{1, 1};
  g::MemoryCanvas canvas{reference, 403, 251, g::CreateSolidBrush(RGB(255, 255, 255))};
  testsupport::TempDir dir;
};

TEST_F(CanvasPicture, BmpIsTheCanvasHeadersAndPixels) {
  std::string error;
  ASSERT_TRUE(WritePictureFile(canvas, dir.path() / "chart.bmp", error)) << error;
  const auto headers = canvas.headerBytes();
  const auto bits = canvas.bits();
  EXPECT_EQ(picturetest::ReadFile(dir.path() / "chart.bmp"),
            std::string(headers.begin(), headers.end()) + std::string(bits.begin(), bits.end()));
}

TEST_F(CanvasPicture, JpegOfTheDrawing) {
  std::string error;
  ASSERT_TRUE(WritePictureFile(canvas, dir.path() / "chart.jpg", error)) << error;
  const auto jpeg = picturetest::ReadJpeg(picturetest::ReadFile(dir.path() / "chart.jpg"));
  ASSERT_TRUE(jpeg.read);
  EXPECT_TRUE(jpeg.baseline);
  EXPECT_FALSE(jpeg.progressive);
  EXPECT_TRUE(jpeg.tablesAllOne);
  ASSERT_EQ(jpeg.width, 403);
  ASSERT_EQ(jpeg.height, 251);
  for (double e : picturetest::MeanError(jpeg, [&](int x, int y) { return Pixel(x, y); })) EXPECT_LT(e, 2.0);
}

TEST_F(CanvasPicture, GifEntriesGiveEachPixelsColour) {
  std::set<std::uint32_t> distinct;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) distinct.insert(Pixel(x, y));
  ASSERT_LE(distinct.size(), 256u);
  std::string error;
  ASSERT_TRUE(WritePictureFile(canvas, dir.path() / "chart.gif", error)) << error;
  const auto gif = picturetest::ReadGif(dir.path() / "chart.gif");
  ASSERT_EQ(gif.width, 403);
  ASSERT_EQ(gif.height, 251);
  int far = 0;
  for (int y = 0; y < gif.height; ++y)
    for (int x = 0; x < gif.width; ++x) {
      const std::uint32_t got = gif.palette[gif.indexes[static_cast<std::size_t>(y * gif.width + x)]];
      const std::uint32_t want = Pixel(x, y);
      // Seven bits per channel: colours that differ in bit 0 share an entry.
      for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xff) - int((want >> shift) & 0xff)) > 1) ++far;
    }
  EXPECT_EQ(far, 0);
}

}  // namespace
}  // namespace platform::gdi
