// Pictures of a rendered price chart (the price graph with its rulers and
// candles on the Qt canvas): the JPEG decodes close to it, and the exported
// picture keeps its band and watermark through the GIF palette.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "chart/drawing_context.h"
#include "chart/picture/memory_canvas_picture.h"
#include "chart/price_chart.h"
#include "chart/price_graph.h"
#include "chart/stand_in_chart_host.h"
#include "chart/time_ruler.h"
#include "platform/gdi/memory_canvas.h"
#include "platform/gdi/qt/qt_dc.h"
#include "tests/chart/picture/picture_support.h"
#include "tests/support/test_support.h"

namespace {

namespace g = platform::gdi;

class PriceChartPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    g::EnsureGuiApplication();
    double price = 1.3;
    for (int i = 0; i < 300; ++i) {
      Gpp_Bar b;
      b.time = 1230768000 + 3600 * i;
      b.open = price;
      b.close = price + 0.0015 * std::sin(i / 7.0) + 0.0004 * std::cos(i * 1.3);
      b.high = std::max(b.open, b.close) + 0.0006, b.low = std::min(b.open, b.close) - 0.0005;
      bars.bars().push_back(b);
      price = b.close;
    }
    graph.setSize(640, 400);
  }
  static std::uint32_t Pixel(const g::MemoryCanvas& canvas, int x, int y) {
    const g::COLORREF c = canvas.dc().GetPixel(x, y);
    return std::uint32_t(g::GetRValue(c)) << 16 | std::uint32_t(g::GetGValue(c)) << 8 | g::GetBValue(c);
  }

  Gpp_VectorBarSeries bars{60};
  Gpp_StandInChartHost host{&bars};
  Gpp_PriceGraph graph{&host, &host, 0, 0, 8};
  g::QImageDc reference{1, 1};
  testsupport::TempDir dir;
};

TEST_F(PriceChartPicture, JpegOfTheRenderedChart) {
  // Sixteen pixels a bar, the newest at the right. The writer keeps
  // libjpeg's default 2x2 chroma sampling, so thin orange candles packed
  // closer than this lose more than 2 of blue on average.
  graph.setDevice(reference);
  TimeRuler& ruler = *graph.timeRulers().front();
  ruler.setScope(Gpp_Interval(299.5 - ruler.strip().width / 16.0, 299.5));
  g::MemoryCanvas canvas(reference, 640, 400);
  graph.paint(canvas.dc());
  std::string error;
  ASSERT_TRUE(WritePictureFile(canvas, dir.path() / "chart.jpg", error)) << error;
  const auto jpeg = picturetest::ReadJpeg(picturetest::ReadFile(dir.path() / "chart.jpg"));
  ASSERT_TRUE(jpeg.read);
  EXPECT_TRUE(jpeg.baseline);
  EXPECT_TRUE(jpeg.tablesAllOne);
  ASSERT_EQ(jpeg.width, 640);
  ASSERT_EQ(jpeg.height, 400);
  for (double e : picturetest::MeanError(jpeg, [&](int x, int y) { return Pixel(canvas, x, y); })) EXPECT_LT(e, 2.0) << e;
}

TEST_F(PriceChartPicture, ExportedGifKeepsBandAndWatermark) {
  graph.setWatermarkText("www.example.com");
  const auto picture = graph.exportPicture(reference);
  ASSERT_EQ(picture->height(), 416);
  std::string error;
  ASSERT_TRUE(WritePictureFile(*picture, dir.path() / "chart.gif", error)) << error;
  const auto gif = picturetest::ReadGif(dir.path() / "chart.gif");
  ASSERT_EQ(gif.width, 640);
  ASSERT_EQ(gif.height, 416);
  const g::COLORREF colour = Gpp_PriceGraph::WatermarkColour(graph.colorScheme());
  const std::uint32_t watermark = std::uint32_t(g::GetRValue(colour)) << 16 | std::uint32_t(g::GetGValue(colour)) << 8 | g::GetBValue(colour);
  int red = 0, marked = 0, far = 0;
  for (int y = 0; y < gif.height; ++y)
    for (int x = 0; x < gif.width; ++x) {
      const std::uint32_t got = gif.palette[gif.indexes[static_cast<std::size_t>(y * gif.width + x)]];
      if (y < 16 && got == 0xff0000) ++red;
      if (y >= 16 && got == watermark) ++marked;
      const std::uint32_t want = Pixel(*picture, x, y);
      for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xff) - int((want >> shift) & 0xff)) > 1) ++far;
    }
  EXPECT_GT(red, 20);
  EXPECT_GT(marked, 1000);
  EXPECT_EQ(far, 0);
}

// The watermark is the whole address across its column, in every pane,
// whatever its letters: the font's width asked for is an average, which
// the wide letters of an address exceed.
TEST_F(PriceChartPicture, WatermarkFitsItsColumn) {
  graph.addPane();
  for (const char* address : {"www.example.com", "WWW.MMM.COM", "i.ru"}) {
    SCOPED_TRACE(address);
    graph.setWatermarkText(address);
    graph.exportPicture(reference);  // the canvas the next picture is drawn on
    std::vector<std::string> calls;
    graph.drawingContext()->canvas()->dc().SetTrace(&calls);
    graph.exportPicture(reference);
    graph.drawingContext()->canvas()->dc().SetTrace(nullptr);
    const Gpp_Rect& column = graph.timeRulers().front()->strip();
    const std::string drawn = std::string("\"") + address + "\"";
    int watermarks = 0;
    g::LogFont font;
    for (const std::string& call : calls) {
      char face[32] = {};
      int italic = 0, underline = 0;
      if (std::sscanf(call.c_str(), "SelectFont %d %d %d %d %d \"%31[^\"]\"", &font.height, &font.width, &font.weight,
                      &italic, &underline, face) == 6)
        font.face = face;
      if (call.rfind("TextOut ", 0) != 0 || call.find(drawn) == std::string::npos) continue;
      ++watermarks;
      const QImage& image = static_cast<const g::QImageDc&>(reference).image();
      const int wide = QFontMetrics(g::MakeQFont(font, &image), &image).horizontalAdvance(QString::fromUtf8(address));
      EXPECT_LE(wide, column.width) << call;
      EXPECT_GT(2 * wide, column.width) << call;  // still across the column
    }
    EXPECT_EQ(watermarks, 2);
  }
}

}  // namespace

namespace {

// The graph draws the next frame into the canvas of the last one: what it
// drew before, and the drawing state it left, must not show.
TEST_F(PriceChartPicture, RepaintMatchesAFreshGraph) {
  g::MemoryCanvas first(reference, 640, 400), again(reference, 640, 400), fresh(reference, 640, 400);
  graph.paint(first.dc());
  const Gpp_ColorScheme dark = *Gpp_FindPresetScheme("MetaTrader 4");
  graph.setColorScheme(dark);
  graph.priceChart().applyType(1, {});
  graph.paint(again.dc());

  Gpp_StandInChartHost otherHost(&bars);
  Gpp_PriceGraph other(&otherHost, &otherHost, 0, 0, 8);
  other.setSize(640, 400);
  other.setColorScheme(dark);
  other.priceChart().applyType(1, {});
  other.paint(fresh.dc());
  EXPECT_NE(first.bits(), again.bits());
  EXPECT_EQ(again.bits(), fresh.bits());
}

}  // namespace
