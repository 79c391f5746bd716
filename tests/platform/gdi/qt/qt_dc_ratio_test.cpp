// The Qt canvas of a high-density screen: device pixels behind the
// drawing's own coordinates, shapes at the finer pixels, text at the
// screen's resolution.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

#include "platform/gdi/gdi_script.h"
#include "platform/gdi/memory_canvas.h"
#include "platform/gdi/qt/qt_dc.h"

namespace platform::gdi {
namespace {

constexpr COLORREF kPaper = RGB(255, 255, 255);
constexpr COLORREF kLine = RGB(0, 0, 0);
constexpr COLORREF kText = RGB(0x99, 0x33, 0x33);

int DevicePixel(int v, double ratio) { return static_cast<int>(std::floor(v * ratio + 0.5)); }

void Play(Dc& dc, const std::string& script) {
  std::string error;
  ASSERT_TRUE(ReplayScript(script, dc, &error)) << error;
}

// The device pixels of the colour in a column.
int InkInColumn(const QImage& image, int x, COLORREF colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) n += image.pixel(x, y) == (ToQRgb(colour) | 0xFF000000u);
  return n;
}

class RatioTest : public ::testing::TestWithParam<double> {
 protected:
  void SetUp() override {
    EnsureGuiApplication();
    dc.FillRect({0, 0, 40, 30}, CreateSolidBrush(kPaper));
  }
  double ratio() const { return GetParam(); }
  QImageDc dc{40, 30, GetParam()};
};

TEST_P(RatioTest, TheImageHasTheDevicePixelsAndTheDrawingItsOwnSize) {
  EXPECT_EQ(dc.width(), 40);
  EXPECT_EQ(dc.height(), 30);
  EXPECT_EQ(dc.DevicePixelRatio(), ratio());
  EXPECT_EQ(dc.image().size(), QSize(DevicePixel(40, ratio()), DevicePixel(30, ratio())));
  EXPECT_EQ(dc.image().devicePixelRatio(), ratio());
  // A surface made from it, as a double buffer is, has the same pixels.
  MemoryCanvas canvas(dc, 10, 8);
  EXPECT_EQ(canvas.dc().DevicePixelRatio(), ratio());
  EXPECT_EQ(static_cast<const QImageDc&>(canvas.dc()).image().size(), QSize(DevicePixel(10, ratio()), DevicePixel(8, ratio())));
}

// Each pixel of the drawing is the block of device pixels it covers: a
// 1-pixel line as wide as the block, its end pixel left out, a fill to its
// edges, and each reads back as it was set.
TEST_P(RatioTest, APixelOfTheDrawingIsItsBlockOfDevicePixels) {
  Play(dc, "MoveTo 2 5\nLineTo 10 5\nMoveTo 20 3\nLineTo 20 9\nFillRect 30 20 33 24 0 #ff0000\n");
  const QImage& image = dc.image();
  const QRgb black = ToQRgb(kLine) | 0xFF000000u, red = qRgb(255, 0, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const bool level = y >= DevicePixel(5, ratio()) && y < DevicePixel(6, ratio()) && x >= DevicePixel(2, ratio()) && x < DevicePixel(10, ratio());
      const bool upright = x >= DevicePixel(20, ratio()) && x < DevicePixel(21, ratio()) && y >= DevicePixel(3, ratio()) && y < DevicePixel(9, ratio());
      const bool fill = x >= DevicePixel(30, ratio()) && x < DevicePixel(33, ratio()) && y >= DevicePixel(20, ratio()) && y < DevicePixel(24, ratio());
      const QRgb want = level || upright ? black : fill ? red : (ToQRgb(kPaper) | 0xFF000000u);
      ASSERT_EQ(image.pixel(x, y), want) << "device pixel " << x << "," << y;
    }
  EXPECT_EQ(dc.GetPixel(9, 5), kLine);
  EXPECT_EQ(dc.GetPixel(10, 5), kPaper);
  EXPECT_EQ(dc.GetPixel(32, 23), RGB(255, 0, 0));
}

// A slanted line steps at the device pixels, the pen as wide as a block;
// XOR drawing twice leaves nothing, as at a ratio of 1.
TEST_P(RatioTest, SlantedLinesAreFineAndXorTwiceLeavesNothing) {
  Play(dc, "MoveTo 0 2\nLineTo 39 12\n");
  const QImage first = dc.image().copy();
  const int thick = std::max(1, static_cast<int>(std::lround(ratio())));
  for (int x = 0; x < DevicePixel(39, ratio()); ++x) ASSERT_EQ(InkInColumn(first, x, kLine), thick) << "column " << x;
  // The line's top edge goes down 10 pixels of the drawing: at device
  // pixels it steps about 10 x ratio times, not 10 times by whole blocks.
  int steps = 0, last = -1;
  for (int x = 0; x < DevicePixel(39, ratio()); ++x) {
    int top = 0;
    while (first.pixel(x, top) != (ToQRgb(kLine) | 0xFF000000u)) ++top;
    if (last >= 0 && top != last) ++steps;
    last = top;
  }
  EXPECT_GE(steps, static_cast<int>(std::floor(10 * ratio())) - 1);

  const std::string shapes =
      "SetROP2 7\nSelectPen 0 1 #000000\nSelectBrush 0 #000000\n"
      "Rectangle 5 5 30 25\nMoveTo 0 29\nLineTo 39 1\nSelectPen 2 1 #000000\nMoveTo 3 27\nLineTo 37 4\n"
      "SelectPen 0 3 #000000\nEllipse 8 8 30 28\nMoveTo 30 2\nLineTo 38 20\nArc 2 2 20 20 20 10 2 10\n";
  dc.FillRect({0, 0, 40, 30}, CreateSolidBrush(kPaper));
  const QImage blank = dc.image().copy();
  Play(dc, shapes);
  EXPECT_NE(dc.image(), blank);
  Play(dc, shapes);
  EXPECT_EQ(dc.image(), blank);
}

// Text is what QPainter draws on an image of the screen's resolution, not
// a picture of the plain one made larger.
TEST_P(RatioTest, TextIsDrawnAtTheScreensResolution) {
  LogFont log;
  log.height = 13, log.face = "Tahoma";
  QImageDc drawn(120, 30, ratio());
  for (const char* text : {"EUR/USD 1.2345", "Привет №", "x"})
    for (const POINT at : {POINT{3, 5}, POINT{4, 6}, POINT{-3, 20}}) {
      SCOPED_TRACE(std::string(text) + " at " + std::to_string(at.x) + "," + std::to_string(at.y));
      drawn.FillRect({0, 0, 120, 30}, CreateSolidBrush(kPaper));
      drawn.SelectObject(CreateFontIndirect(log));
      drawn.SetTextColor(kText);
      drawn.SetBkMode(TRANSPARENT);
      drawn.TextOut(at.x, at.y, text);
      drawn.TextOut(at.x, at.y, text);  // the second time from what the first one inked
      QImage expected(drawn.image().size(), QImage::Format_RGB32);
      expected.fill(ToQRgb(kPaper));
      expected.setDevicePixelRatio(ratio());
      QPainter painter(&expected);
      const QFont font = MakeQFont(log, &expected);
      painter.setFont(font);
      painter.setPen(ToQColor(kText));
      painter.drawText(QPoint(at.x, at.y + QFontMetrics(font, &expected).ascent()), QString::fromUtf8(text));
      painter.end();
      ASSERT_TRUE(drawn.image() == expected);
    }
}

// A double buffer is copied to the window pixel for pixel; a picture file
// holds the drawing's pixels.
TEST_P(RatioTest, BuffersCopyDevicePixelsAndPicturesHoldTheDrawingsOwn) {
  MemoryCanvas buffer(dc, 20, 10, CreateSolidBrush(RGB(10, 20, 30)));
  Play(buffer.dc(), "MoveTo 0 9\nLineTo 19 0\nFillRect 15 6 19 9 0 #ff0000\n");
  buffer.blitTo(dc, 5, 7);
  const QImage& from = static_cast<const QImageDc&>(buffer.dc()).image();
  const QImage& to = dc.image();
  const int ox = DevicePixel(5, ratio()), oy = DevicePixel(7, ratio());
  for (int y = 0; y < from.height(); ++y)
    for (int x = 0; x < from.width(); ++x) ASSERT_EQ(to.pixel(x + ox, y + oy), from.pixel(x, y)) << x << "," << y;

  std::vector<std::uint8_t> bits = buffer.bits();
  ASSERT_EQ(bits.size(), static_cast<std::size_t>(buffer.rowBytes() * 10));
  // Bottom row first: the fill's pixel (16, 8) is row 1 from the bottom.
  const std::uint8_t* red = bits.data() + buffer.rowBytes() * 1 + 3 * 16;
  EXPECT_EQ(red[0], 0);
  EXPECT_EQ(red[2], 255);
  const std::uint8_t* ground = bits.data() + buffer.rowBytes() * 9 + 3 * 10;  // (10, 0)
  EXPECT_EQ(ground[0], 30);
  EXPECT_EQ(ground[2], 10);

  // Drawn on a window of the same ratio, the canvas goes pixel for pixel.
  QImage window(DevicePixel(40, ratio()), DevicePixel(30, ratio()), QImage::Format_RGB32);
  window.setDevicePixelRatio(ratio());
  window.fill(Qt::white);
  QPainter painter(&window);
  DrawCanvas(painter, QPoint(3, 2), static_cast<const QImageDc&>(buffer.dc()), QRect(0, 0, 20, 10));
  painter.end();
  const QRect source = static_cast<const QImageDc&>(buffer.dc()).DeviceRect(QRect(0, 0, 20, 10));
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < source.width(); ++x)
      ASSERT_EQ(window.pixel(x + DevicePixel(3, ratio()), y + DevicePixel(2, ratio())), from.pixel(x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Ratios, RatioTest, ::testing::Values(1.0, 1.5, 2.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                           return "ratio" + std::to_string(static_cast<int>(info.param * 10));
                         });

}  // namespace
}  // namespace platform::gdi
