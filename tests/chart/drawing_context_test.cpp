/*
 * Checks the drawing context by the exact calls it leaves in a recording: canvas and background,
 * cached fonts, pens mapped to black for print, value-to-pixel mapping and rounding. The fixture
 * prepares a canvas and then clears the recording, so each test sees its own calls alone. Whole
 * recordings are compared in places, which makes the order of calls part of what is tested. The
 * last test covers the preset schemes and the lightening of colours.
 */
#include <gtest/gtest.h>

#include "chart/drawing_context.h"
#include "platform/gdi/recording_dc.h"

namespace g = platform::gdi;

namespace {

class DrawingContextTest : public ::testing::Test {
 protected:
  DrawingContextTest() {
    context.prepareCanvas(window, 200, 100);
    // `prepareCanvas` records its background fill; without this clear, that fill would stand
    // before the calls the tests compare by position or as a whole.
    window.clear();
  }
  g::RecordingDc window{200, 100};
  Gpp_PriceDrawingContext context{nullptr, Gpp_ColorScheme::standard()};
};

TEST_F(DrawingContextTest, CanvasIsFilledWithTheBackground) {
  Gpp_PriceDrawingContext dark(nullptr, *Gpp_FindPresetScheme("MetaTrader 4"));
  g::RecordingDc w(50, 40);
  dark.prepareCanvas(w, 50, 40);
  EXPECT_EQ(w.text(), "SelectBrush 0 #000000\nFillRect 0 0 50 40 0 #000000\n");
  ASSERT_NE(dark.canvas(), nullptr);
  EXPECT_EQ(dark.canvas()->width(), 50);
  dark.blit(w, 3, 4);
  // The target corner comes first, then the canvas size and the source corner.
  EXPECT_EQ(w.lines().back(), "BitBlt 3 4 50 40 0 0");
}

TEST_F(DrawingContextTest, FontsAreMadeOnceUntilTheSchemeChanges) {
  EXPECT_EQ(context.rulerFont(), 12);
  EXPECT_EQ(context.rulerFont(), 12);
  // The counter proves the cache: two requests for one font made it once.
  EXPECT_EQ(context.fontsMade(), 1);
  EXPECT_EQ(context.labelFont(), 12);
  EXPECT_EQ(context.fontsMade(), 2);
  context.selectRulerFont();
  context.selectLabelFont();
  EXPECT_EQ(context.fontsMade(), 2);
  // Positions 0 and 5 count from the clear in the fixture, so an extra call recorded before either
  // breaks these checks.
  EXPECT_EQ(window.lines()[0], "SelectFont 12 6 400 0 0 \"Verdana\"");
  EXPECT_EQ(window.lines()[5], "SelectFont 12 5 400 0 0 \"Verdana\"");
  context.setScheme(Gpp_ColorScheme::blackAndWhite());
  context.rulerFont();
  // Setting a scheme drops the cached fonts, so the next request makes a third.
  EXPECT_EQ(context.fontsMade(), 3);
}

TEST_F(DrawingContextTest, MonochromeMapperMakesOneBlackPenPerStyleAndWidth) {
  Gpp_MonochromePenMapper mapper;
  const g::HPEN red = g::CreatePen(g::PS_DASH, 2, g::RGB(255, 0, 0));
  const g::HPEN blue = g::CreatePen(g::PS_DASH, 2, g::RGB(0, 0, 255));
  const g::HPEN black = g::CreatePen(g::PS_DOT, 3, 0);
  const g::HPEN mapped = mapper.mapPen(red);
  EXPECT_EQ(mapped->log(), (g::LogPen{g::PS_DASH, 2, 0}));
  EXPECT_EQ(mapper.mapPen(red), mapped);
  // Red and blue share style and width, so they share one black pen.
  EXPECT_EQ(mapper.mapPen(blue), mapped);
  // A pen that is already black comes back as the same handle, and null passes through.
  EXPECT_EQ(mapper.mapPen(black), black);
  EXPECT_EQ(mapper.mapPen(nullptr), nullptr);
  EXPECT_EQ(mapper.mapTextColor(g::RGB(1, 2, 3)), 0u);
  EXPECT_EQ(mapper.mapBkColor(g::RGB(1, 2, 3)), g::RGB(255, 255, 255));

  // Through the context: the background colour set for the pen's gaps is
  // the scheme's, not mapped.
  context.useMonochromeMapper();
  context.selectPen(red, g::R2_COPYPEN);
  EXPECT_EQ(window.text(), "SetBkColor #ffffff\nSetROP2 13\nSelectPen 1 2 #000000\n");
}

TEST_F(DrawingContextTest, ValueToYUsesTheOwnScaleOnlyWhileSet) {
  // The pane gives y = 200 - 2 * value, so 25 is at 150. The own scale gives y = 10 * value, so
  // 0.5 is at 5.
  const Gpp_LinearTransform pane(Gpp_Interval(0, 100), Gpp_Interval(200, 0));
  const Gpp_LinearTransform own(Gpp_Interval(0, 1), Gpp_Interval(0, 10));
  const Gpp_LinearTransform time(Gpp_Interval(0, 10), Gpp_Interval(0, 50));
  context.setCellTransforms(&time, &pane, Gpp_Interval(0, 10));
  EXPECT_DOUBLE_EQ(context.barToX(2), 10);
  EXPECT_DOUBLE_EQ(context.valueToY(25), 150);
  context.setOwnScale(&own);
  EXPECT_DOUBLE_EQ(context.valueToY(0.5), 5);
  context.clearOwnScale();
  EXPECT_DOUBLE_EQ(context.valueToY(25), 150);
  EXPECT_DOUBLE_EQ(context.visibleRange().upper(), 10);
}

TEST_F(DrawingContextTest, DoublesRoundToPixels) {
  // Halves round up, also below zero: 10.5 becomes 11, -0.5 becomes 0 and -2.5 becomes -2. A huge
  // value is held at 2^30 instead of overflowing the integer.
  context.line(10.5, -0.5, 1e12, -2.5);
  context.rectangle(0.49, 1.5, 9.5, -7.6, true);
  EXPECT_EQ(window.text(),
            "MoveTo 11 0\n"
            "LineTo 1073741824 -2\n"
            "SelectBrush 1 #000000\n"
            "Rectangle 0 2 10 -8\n");
}

TEST_F(DrawingContextTest, HandlesPenLinesAndTextBoxes) {
  // A half size of 3 around (20, 30) gives the rectangle from 17, 27 to 23, 33.
  context.drawHandle(20, 30, 3);
  const g::HPEN previous = context.hdc().GetCurrentPen();
  context.penLine(g::CreatePen(g::PS_SOLID, 1, g::RGB(255, 0, 0)), 1, 2, 3, 4);
  // `penLine` puts the former pen back, which is the second black SelectPen in the recording.
  EXPECT_EQ(context.hdc().GetCurrentPen(), previous);
  context.useMonochromeMapper();
  context.setBkColor(g::RGB(9, 9, 9));
  // The text starts at the position plus the offset, 10 + 1 and 20 + 2, while the box keeps its
  // own corners. The mapper turns both background colours white, so setting the box colour and
  // restoring the former one record the same line.
  context.textOutRect({10, 20, 1, 2, g::ETO_OPAQUE, {5, 6, 50, 26}, "Mon", g::RGB(128, 162, 189)});
  EXPECT_EQ(window.text(),
            "SetROP2 10\n"
            "SelectPen 0 1 #000000\n"
            "SelectBrush 0 #000000\n"
            "Rectangle 17 27 23 33\n"
            "SetBkColor #ffffff\n"
            "SetROP2 13\n"
            "SelectPen 0 1 #ff0000\n"
            "MoveTo 1 2\n"
            "LineTo 3 4\n"
            "SelectPen 0 1 #000000\n"
            "SetBkColor #ffffff\n"
            "SetBkColor #ffffff\n"  // the box, mapped to white for print
            "ExtTextOut 11 22 2 5 6 50 26 \"Mon\"\n"
            "SetBkColor #ffffff\n");
}

TEST(ColorSchemes, PresetsAndLightening) {
  const auto& presets = Gpp_ColorSchemePresets();
  // An assertion that stops the test, because `front` and `back` need a list that is not empty.
  ASSERT_EQ(presets.size(), 10u);
  EXPECT_EQ(presets.front().name, "Black&White");
  EXPECT_EQ(presets.back().name, "Omega Trade Station");
  const Gpp_ColorScheme& standard = Gpp_ColorScheme::standard();
  EXPECT_EQ(standard[Gpp_ColorScheme::Chart], g::RGB(252, 172, 1));
  EXPECT_EQ(standard[Gpp_ColorScheme::RulerTextBackGround], g::RGB(128, 162, 189));
  EXPECT_EQ(Gpp_ColorScheme::blackAndWhite()[Gpp_ColorScheme::CandleUp], g::RGB(255, 255, 255));
  EXPECT_FALSE(Gpp_FindPresetScheme("standard"));  // names are case-sensitive

  // Moves each channel towards 255 by the given share and cuts the fraction: 0.3 * 255 = 76.5
  // gives 76.
  EXPECT_EQ(lighten(g::RGB(0, 0, 0), 0.3), g::RGB(76, 76, 76));
  EXPECT_EQ(lighten(g::RGB(255, 255, 255), 0.3), g::RGB(255, 255, 255));
  // One share per channel: 100 + 0.5 * 155 = 177.5 gives 177, a share of 0 keeps 200, and a share
  // of 1 gives 255.
  EXPECT_EQ(lightenRGB(g::RGB(100, 200, 0), 0.5, 0, 1), g::RGB(177, 200, 255));
}

}  // namespace
