#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include "platform/gdi/gdi_script.h"
#include "platform/gdi/memory_canvas.h"
#include "platform/gdi/qt/qt_dc.h"
#include "platform/gdi/symbol_font.h"

namespace platform::gdi {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

class QtDcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureGuiApplication();
    dc.FillRect({0, 0, 64, 64}, CreateSolidBrush(kWhite));
  }
  void Run(const std::string& script) {
    std::string error;
    ASSERT_TRUE(ReplayScript(script, dc, &error)) << error;
  }
  // The pixels of a row from x0 to x1 (excluded) as 'X' for the colour and
  // '.' for anything else.
  std::string Row(int y, int x0, int x1, COLORREF color = kBlack) const {
    std::string out;
    for (int x = x0; x < x1; ++x) out += dc.GetPixel(x, y) == color ? 'X' : '.';
    return out;
  }
  bool AllWhite() const {
    for (int y = 0; y < dc.height(); ++y)
      for (int x = 0; x < dc.width(); ++x)
        if (dc.GetPixel(x, y) != kWhite) return false;
    return true;
  }
  QImageDc dc{64, 64};
};

TEST_F(QtDcTest, LineLeavesOutItsEndPixel) {
  Run("MoveTo 2 2\nLineTo 10 2\n");
  EXPECT_EQ(Row(2, 0, 12), "..XXXXXXXX..");  // 2..9
  Run("MoveTo 30 5\nLineTo 30 1\n");          // upward: 5..2
  EXPECT_EQ(dc.GetPixel(30, 5), kBlack);
  EXPECT_EQ(dc.GetPixel(30, 2), kBlack);
  EXPECT_EQ(dc.GetPixel(30, 1), kWhite);
  Run("MoveTo 40 40\nLineTo 44 44\n");
  EXPECT_EQ(dc.GetPixel(43, 43), kBlack);
  EXPECT_EQ(dc.GetPixel(44, 44), kWhite);
}

TEST_F(QtDcTest, RectangleOrdersCornersAndLeavesOutRightAndBottom) {
  Run("SelectBrush 1 #000000\nRectangle 20 10 10 20\n");
  EXPECT_EQ(Row(10, 9, 21), ".XXXXXXXXXX.");  // 10..19
  EXPECT_EQ(Row(19, 9, 21), ".XXXXXXXXXX.");
  EXPECT_EQ(Row(15, 9, 21), ".X........X.");
  EXPECT_EQ(dc.GetPixel(15, 20), kWhite);

  // A brush fills inside the frame; FillRect fills [left, right) x [top, bottom).
  Run("SelectBrush 0 #ff0000\nRectangle 30 30 34 34\nFillRect 2 40 6 44 0 #6d8fd9\n");
  EXPECT_EQ(Row(31, 30, 34, kRed), ".XX.");
  EXPECT_EQ(dc.GetPixel(2, 40), RGB(109, 143, 217));
  EXPECT_EQ(dc.GetPixel(5, 43), RGB(109, 143, 217));
  EXPECT_EQ(dc.GetPixel(6, 43), kWhite);
  EXPECT_EQ(dc.GetPixel(5, 44), kWhite);
  EXPECT_EQ(ToQColor(0xD98F6D), QColor(109, 143, 217));
}

TEST_F(QtDcTest, NotXorDrawnTwiceRestoresThePicture) {
  const std::string shapes =
      "SetROP2 10\nSelectPen 0 1 #000000\nSelectBrush 0 #000000\n"
      "Rectangle 5 5 30 30\nRectangle 40 40 41 50\nMoveTo 0 60\nLineTo 63 2\n"
      "SelectPen 0 3 #000000\nEllipse 10 35 30 55\nMoveTo 50 5\nLineTo 60 20\n";
  Run(shapes);
  EXPECT_EQ(dc.GetPixel(5, 5), kBlack);
  EXPECT_EQ(dc.GetPixel(15, 15), kBlack);
  EXPECT_FALSE(AllWhite());
  Run(shapes);
  EXPECT_TRUE(AllWhite());
}

// An arc runs counter-clockwise on the screen (y down) from the ray toward
// its start point to the ray toward its end point; the Fibonacci arcs pick
// the half on their first point's side by the order of the two points.
TEST_F(QtDcTest, ArcsRunCounterClockwiseFromStartToEnd) {
  // Quadrants around the centre (32, 32) of the box 12..52: which hold
  // black pixels, as "upper-left upper-right lower-left lower-right".
  const struct {
    const char* arc;
    const char* quadrants;
  } cases[] = {
      {"Arc 12 12 52 52 52 32 12 32", "XX.."},  // right to left: the upper half
      {"Arc 12 12 52 52 12 32 52 32", "..XX"},  // left to right: the lower half
      {"Arc 12 12 52 52 52 32 32 12", ".X.."},  // right to top: upper-right quarter
      {"Arc 12 12 52 52 32 12 52 32", "X.XX"},  // top to right: three quarters
      {"Arc 12 12 52 52 32 52 52 32", "...X"},  // bottom to right: lower-right quarter
      {"Arc 12 12 52 52 12 32 32 52", "..X."},  // left to bottom: lower-left quarter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arc);
    dc.FillRect({0, 0, 64, 64}, CreateSolidBrush(kWhite));
    Run(std::string(c.arc) + "\n");
    // Away from the axes, where both neighbouring quadrants' ends meet.
    auto inked = [&](int x0, int y0) {
      for (int y = y0; y < y0 + 28; ++y)
        for (int x = x0; x < x0 + 28; ++x)
          if ((x < 29 || x > 35) && (y < 29 || y > 35) && x < 64 && y < 64 && dc.GetPixel(x, y) == kBlack) return 'X';
      return '.';
    };
    const std::string quadrants{inked(4, 4), inked(36, 4), inked(4, 36), inked(36, 36)};
    EXPECT_EQ(quadrants, c.quadrants);
  }
}

// A shape larger than the canvas is drawn through its visible part only;
// what shows is where it would be.
TEST_F(QtDcTest, ShapesReachingPastTheCanvasDrawTheirVisiblePart) {
  Run("Arc 12 12 52 92 52 52 12 52\n");  // the upper half of an ellipse whose lower half lies below the canvas
  auto inkInRows = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < 64; ++x) n += dc.GetPixel(x, y) == kBlack;
    return n;
  };
  EXPECT_GT(inkInRows(11, 14), 0);  // its top at y 12
  EXPECT_EQ(inkInRows(0, 11), 0);
  EXPECT_EQ(inkInRows(56, 64), 0);  // nothing of the lower half
  dc.FillRect({0, 0, 64, 64}, CreateSolidBrush(kWhite));
  Run("Ellipse -100 20 80 44\n");  // its right end at x 79, past the canvas
  EXPECT_EQ(Row(32, 56, 64), "........");
  EXPECT_NE(Row(20, 0, 64).find('X'), std::string::npos);  // the top edge, cut by the canvas
}

TEST_F(QtDcTest, StyledPensDashOnlyWhenThin) {
  // Dots of 3 over gaps of 3 in the background colour.
  Run("SetBkMode 2\nSetBkColor #ff0000\nSelectPen 2 1 #000000\nMoveTo 0 5\nLineTo 12 5\n");
  EXPECT_EQ(Row(5, 0, 12), "XXX...XXX...");
  EXPECT_EQ(Row(5, 0, 12, kRed), "...XXX...XXX");
  // Transparent gaps keep what was there.
  Run("SetBkMode 1\nSelectPen 1 1 #000000\nMoveTo 0 8\nLineTo 30 8\n");
  EXPECT_EQ(Row(8, 0, 30), std::string(18, 'X') + "......" + "XXXXXX");
  // Joined LineTo calls dash as one line; MoveTo starts the pattern again.
  Run("SelectPen 3 1 #000000\nMoveTo 0 11\nLineTo 5 11\nLineTo 24 11\n");
  EXPECT_EQ(Row(11, 0, 24), "XXXXXXXXX......XXX......");
  // Wider styled pens draw solid.
  Run("SelectPen 1 2 #000000\nMoveTo 2 20\nLineTo 50 20\n");
  EXPECT_EQ(Row(20, 3, 49), std::string(46, 'X'));
}

TEST_F(QtDcTest, OpaqueTextCellEndsAtTheAlignmentPoint) {
  QImageDc big(200, 100);
  big.FillRect({0, 0, 200, 100}, CreateSolidBrush(kWhite));
  std::string error;
  ASSERT_TRUE(ReplayScript("SetBkMode 2\nSetBkColor #ff0000\nSetTextAlign 10\n"
                           "SelectFont 12 6 400 0 0 \"Verdana\"\nTextOut 100 50 \"12\"\n",
                           big, &error));
  int right = -1, bottom = -1, left = 1000, top = 1000;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      if (big.GetPixel(x, y) != kWhite) {
        right = std::max(right, x), bottom = std::max(bottom, y);
        left = std::min(left, x), top = std::min(top, y);
      }
  EXPECT_NEAR(right + 1, 100, 1);
  EXPECT_NEAR(bottom + 1, 50, 1);
  EXPECT_NEAR(bottom + 1 - top, 12, 1);   // the cell asked for
}

TEST_F(QtDcTest, ClipAndSaveDcLimitDrawing) {
  Run("SaveDC\nIntersectClipRect 10 0 20 64\nMoveTo 0 3\nLineTo 64 3\nRestoreDC -1\nMoveTo 0 4\nLineTo 64 4\n");
  EXPECT_EQ(Row(3, 8, 22), "..XXXXXXXXXX..");
  EXPECT_EQ(Row(4, 0, 64), std::string(64, 'X'));
  // Far-away coordinates are cut, not drawn wrapped or crashing.
  Run("SelectPen 0 4 #000000\nMoveTo -1073741824 30\nLineTo 1073741824 30\n");
  EXPECT_EQ(dc.GetPixel(32, 30), kBlack);
}

TEST_F(QtDcTest, FontsBySizeAndPoints) {
  LogFont cell;
  cell.height = 12, cell.face = "Verdana";
  EXPECT_NEAR(QFontMetrics(MakeQFont(cell, &dc.image())).height(), 12, 1);
  LogFont em;
  em.height = PointsToHeight(8.6), em.face = "MS Sans Serif";
  const QFont font = MakeQFont(em, &dc.image());
  EXPECT_EQ(font.pixelSize(), 11);
  EXPECT_EQ(QFontInfo(font).family(), "DejaVu Sans");
  LogFont wide = cell;
  wide.width = 10;
  EXPECT_NEAR(QFontMetrics(MakeQFont(wide, &dc.image())).averageCharWidth(), 10, 1);
}

// Texts are laid out once per font and drawn from that layout afterwards:
// the pixels are those of QPainter::drawText, the first time and every time
// after, while the fonts alternate (as a grid's bold, plain and header fonts
// do) and whatever the script, decoration or clip.
TEST_F(QtDcTest, TextDrawnFromItsKeptLayoutHasDrawTextsPixels) {
  const char* texts[] = {"1.2345", "10:00:01", "CUR|17", "AVAWAY To", "Привет ёЁ №", "a  b\tc", "ﬁ office",
                         "עברית abc", "غير", "two\nlines", "x"};
  LogFont plain;
  plain.height = PointsToHeight(8.6), plain.face = "MS Sans Serif";
  LogFont bold = plain;
  bold.weight = 700;
  LogFont decorated = plain;
  decorated.height = 15, decorated.italic = true, decorated.underline = true, decorated.strikeOut = true;
  constexpr COLORREF kInk = RGB(0x99, 0x33, 0x33);
  const auto expected = [](const LogFont& log, const char* text, const RECT& clip) {
    QImage image(160, 40, QImage::Format_RGB32);
    image.fill(ToQRgb(kWhite));
    QPainter painter(&image);
    const QFont font = MakeQFont(log, &image);
    painter.setFont(font);
    painter.setPen(ToQColor(kInk));
    painter.setClipRect(QRect(clip.left, clip.top, clip.width(), clip.height()));
    painter.drawText(QPoint(3, 5 + QFontMetrics(font, &image).ascent()), QString::fromUtf8(text));
    painter.end();
    return image;
  };
  QImageDc drawn(160, 40);
  for (int round = 0; round < 2; ++round)
    for (const LogFont* log : {&plain, &bold, &decorated})
      for (const char* text : texts)
        for (const RECT clip : {RECT{0, 0, 160, 40}, RECT{5, 8, 30, 16}}) {
          SCOPED_TRACE(std::string(text) + ", weight " + std::to_string(log->weight) + ", round " +
                       std::to_string(round) + ", clip right " + std::to_string(clip.right));
          drawn.FillRect({0, 0, 160, 40}, CreateSolidBrush(kWhite));
          const int saved = drawn.SaveDC();
          drawn.IntersectClipRect(clip.left, clip.top, clip.right, clip.bottom);
          drawn.SelectObject(CreateFontIndirect(*log));
          drawn.SetTextColor(kInk);
          drawn.SetBkMode(TRANSPARENT);
          drawn.TextOut(3, 5, text);
          drawn.RestoreDC(saved);
          EXPECT_TRUE(drawn.image() == expected(*log, text, clip));
        }
}

// A text is drawn from the pixels it inked the first time: wherever it is
// drawn again, in whatever colour, partly off the surface or clipped, the
// pixels are those QPainter::drawText gives there.
TEST_F(QtDcTest, TextDrawnAgainAnywhereInAnyColourHasDrawTextsPixels) {
  const char* texts[] = {"1.2345", "10:00:01", "CUR|17", "AVAWAY To", "Привет ёЁ №", "ﬁ office", "עברית abc",
                         "ÅÉ gjpq_", " ", "x"};
  std::vector<LogFont> fonts(6);
  fonts[0].height = PointsToHeight(8.6), fonts[0].face = "MS Sans Serif";
  fonts[1] = fonts[0], fonts[1].weight = 700;
  fonts[2].height = 15, fonts[2].face = "Tahoma", fonts[2].italic = true, fonts[2].underline = true;
  fonts[2].strikeOut = true;
  fonts[3].height = -5, fonts[3].face = "MS Serif";
  fonts[4].height = -35, fonts[4].face = "Arial";
  fonts[5].height = PointsToHeight(7), fonts[5].face = "Verdana", fonts[5].weight = 700;
  struct Place {
    int x, y;
  };
  const Place places[] = {{3, 5}, {-4, 2}, {150, 30}, {0, -6}};
  const COLORREF inks[] = {RGB(0x99, 0x33, 0x33), RGB(10, 200, 30)};
  const RECT clips[] = {{0, 0, 160, 48}, {5, 8, 37, 19}};
  const auto expected = [](const LogFont& log, const char* text, Place at, COLORREF ink, const RECT& clip) {
    QImage image(160, 48, QImage::Format_RGB32);
    image.fill(ToQRgb(kWhite));
    QPainter painter(&image);
    const QFont font = MakeQFont(log, &image);
    painter.setFont(font);
    painter.setPen(ToQColor(ink));
    painter.setClipRect(QRect(clip.left, clip.top, clip.width(), clip.height()));
    painter.drawText(QPoint(at.x, at.y + QFontMetrics(font, &image).ascent()), QString::fromUtf8(text));
    painter.end();
    return image;
  };
  QImageDc drawn(160, 48);
  for (int round = 0; round < 2; ++round)
    for (const LogFont& log : fonts)
      for (const char* text : texts)
        for (const Place at : places)
          for (const COLORREF ink : inks)
            for (const RECT& clip : clips) {
              SCOPED_TRACE(std::string(text) + ", " + log.face + " " + std::to_string(log.height) + ", at " +
                           std::to_string(at.x) + "," + std::to_string(at.y) + ", ink " + std::to_string(ink) +
                           ", clip right " + std::to_string(clip.right) + ", round " + std::to_string(round));
              drawn.FillRect({0, 0, 160, 48}, CreateSolidBrush(kWhite));
              const int saved = drawn.SaveDC();
              drawn.IntersectClipRect(clip.left, clip.top, clip.right, clip.bottom);
              drawn.SelectObject(CreateFontIndirect(log));
              drawn.SetTextColor(ink);
              drawn.SetBkMode(TRANSPARENT);
              drawn.TextOut(at.x, at.y, text);
              drawn.RestoreDC(saved);
              ASSERT_TRUE(drawn.image() == expected(log, text, at, ink, clip));
            }
}

// The symbol font: every code 32..255 is one character the face it is drawn
// in has; other codes are nothing.
TEST_F(QtDcTest, SymbolFontDrawsEveryCodeInDejaVuSans) {
  LogFont log;
  log.height = 14, log.face = kSymbolFontFace, log.charSet = SYMBOL_CHARSET;
  const QFont font = MakeQFont(log, &dc.image());
  EXPECT_EQ(QFontInfo(font).family(), "DejaVu Sans");
  const QFontMetrics metrics(font, &dc.image());
  for (int code = 32; code <= 255; ++code) {
    const std::string text = SymbolText(code);
    const QString q = QString::fromStdString(text);
    ASSERT_EQ(q.toUcs4().size(), 1) << code;
    EXPECT_TRUE(metrics.inFontUcs4(q.toUcs4().front())) << code;
  }
  EXPECT_EQ(SymbolText(32), " ");
  EXPECT_EQ(SymbolText(31), "");
  EXPECT_EQ(SymbolText(256), "");
  // Drawn, a symbol inks the canvas.
  dc.SelectObject(CreateFontIndirect(log));
  dc.TextOut(10, 10, SymbolText(108));
  EXPECT_FALSE(AllWhite());
}

TEST_F(QtDcTest, MemoryCanvasGivesBottomUpBgrAndBlits) {
  MemoryCanvas canvas(dc, 3, 2, CreateSolidBrush(RGB(10, 20, 30)));
  canvas.dc().SetPixel(0, 0, kRed);
  const auto bits = canvas.bits();
  ASSERT_EQ(bits.size(), 24u);  // rows of 12 bytes
  // Bottom row first: (0,1) is the fill, the top row's (0,0) is red.
  EXPECT_EQ(bits[0], 30);
  EXPECT_EQ(bits[1], 20);
  EXPECT_EQ(bits[2], 10);
  EXPECT_EQ(bits[12], 0);
  EXPECT_EQ(bits[13], 0);
  EXPECT_EQ(bits[14], 255);
  canvas.blitTo(dc, 62, 62);
  EXPECT_EQ(dc.GetPixel(62, 62), kRed);
  EXPECT_EQ(dc.GetPixel(63, 63), RGB(10, 20, 30));
}

}  // namespace
}  // namespace platform::gdi

namespace platform::gdi {
namespace {

// The bounding box of the non-white pixels.
RECT InkBox(const QImageDc& dc) {
  RECT box{dc.width(), dc.height(), -1, -1};
  for (int y = 0; y < dc.height(); ++y)
    for (int x = 0; x < dc.width(); ++x)
      if (dc.GetPixel(x, y) != RGB(255, 255, 255)) {
        box.left = std::min(box.left, x), box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1), box.bottom = std::max(box.bottom, y + 1);
      }
  return box;
}

TEST(QtDcTurnedText, EscapementTurnsTheTextCounterClockwiseAboutItsReferencePoint) {
  EnsureGuiApplication();
  for (int tenths : {0, 900}) {
    QImageDc dc(120, 120);
    dc.FillRect({0, 0, 120, 120}, CreateSolidBrush(RGB(255, 255, 255)));
    LogFont f;
    f.height = 16;
    f.face = "Verdana";
    f.escapement = f.orientation = tenths;
    dc.SelectObject(CreateFontIndirect(f));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
    dc.TextOut(60, 60, "WWWWW");
    const RECT ink = InkBox(dc);
    SCOPED_TRACE(tenths);
    if (tenths == 0) {
      // A row right of the point, above its baseline.
      EXPECT_GE(ink.left, 58);
      EXPECT_GT(ink.right - ink.left, ink.bottom - ink.top);
      EXPECT_LE(ink.bottom, 61);
    } else {
      // Turned a quarter: a column above the point; the text's bottom
      // (TA_BOTTOM) now faces right, so the ink lies left of x.
      EXPECT_LE(ink.bottom, 61);
      EXPECT_LT(ink.top, 30);
      EXPECT_GT(ink.bottom - ink.top, ink.right - ink.left);
      EXPECT_LE(ink.right, 61);
    }
  }
}

TEST(QtDcTurnedText, RecordingKeepsTheEscapementAndOlderLinesReplay) {
  LogFont f;
  f.height = 12;
  f.face = "Arial";
  EXPECT_EQ(SelectLine(*CreateFontIndirect(f)), "SelectFont 12 0 400 0 0 \"Arial\"");
  f.escapement = 280;
  EXPECT_EQ(SelectLine(*CreateFontIndirect(f)), "SelectFont 12 0 400 0 0 \"Arial\" 280");
  EnsureGuiApplication();
  QImageDc dc(8, 8);
  std::string error;
  ASSERT_TRUE(ReplayScript("SelectFont 12 0 400 0 0 \"Arial\" 280\n", dc, &error)) << error;
  EXPECT_EQ(dc.GetCurrentFont()->log().escapement, 280);
  ASSERT_TRUE(ReplayScript("SelectFont 12 0 400 0 0 \"Arial\"\n", dc, &error)) << error;
  EXPECT_EQ(dc.GetCurrentFont()->log().escapement, 0);
}

// A frame kept and drawn again only where it differs from the frame before
// gives the pixels the whole frame drawn afresh gives: each edit below of a
// scene of every kind of call (patterned, wide and XOR lines, shapes,
// opaque, italic and turned texts, clips, pixels) is drawn both ways. The
// area drawn again stays near the edit when the edit is small.
class KeptFrameTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 160, kHeight = 120;
  static constexpr const char* kScene =
      "FillRect 0 0 160 120 0 #ffffff\n"
      "SelectPen 2 1 #808080\n"  // the dotted grid
      "MoveTo 0 10\nLineTo 160 10\nMoveTo 0 40\nLineTo 160 40\nMoveTo 30 0\nLineTo 30 120\n"
      "SelectPen 0 1 #000000\n"
      "MoveTo 5 5\nLineTo 60 50\nLineTo 100 20\nLineTo 150 60\n"
      "SelectPen 0 3 #0000ff\nMoveTo 10 100\nLineTo 50 110\n"
      "SelectPen 0 1 #000000\nSelectBrush 0 #00ff00\nRectangle 70 70 90 95\n"
      "SelectBrush 0 #ff00ff\nEllipse 20 50 45 75\n"
      "Arc 100 70 140 110 140 90 100 90\n"
      "SetPixel 3 3 #ff0000\n"
      "SetBkMode 2\nSetBkColor #ffff00\nSelectFont 12 0 400 0 0 \"DejaVu Sans\"\nTextOut 110 100 \"1.0850\"\n"
      "SetBkMode 1\nSetTextColor #ff0000\nSelectFont 16 0 700 1 0 \"DejaVu Serif\"\nTextOut 60 100 \"Текст\"\n"
      "SelectFont 12 0 400 0 0 \"DejaVu Sans\" 900\nTextOut 150 115 \"ATR\"\n"
      "SaveDC\nIntersectClipRect 120 0 160 30\nSelectPen 0 1 #008000\nMoveTo 100 5\nLineTo 160 25\nRestoreDC -1\n"
      "SetROP2 10\nSelectPen 0 1 #000000\nMoveTo 0 105\nLineTo 160 95\n";

  void SetUp() override { EnsureGuiApplication(); }

  // One frame as the chart draws it on the canvas it keeps: the calls kept,
  // compared with the last frame's, drawn again where they differ. The area
  // drawn.
  RECT DrawKept(const std::string& script) {
    kept.RestoreDC(1);
    kept.SaveDC();
    Dc::Frame frame;
    kept.Keep(&frame);
    std::string error;
    EXPECT_TRUE(ReplayScript(script, kept, &error)) << error;
    kept.Keep(nullptr);
    const RECT whole{0, 0, kWidth, kHeight};
    const RECT changed = Dc::Frame::Changes(last, frame, whole);
    kept.SetPaintArea(changed);
    kept.Replay(frame);
    kept.SetPaintArea(std::nullopt);
    last = std::move(frame);
    return changed;
  }
  // The pixels where `dc` differs from the script drawn afresh.
  int Differences(const std::string& script) {
    QImageDc fresh(kWidth, kHeight);
    std::string error;
    EXPECT_TRUE(ReplayScript(script, fresh, &error)) << error;
    int differ = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) differ += kept.GetPixel(x, y) != fresh.GetPixel(x, y);
    return differ;
  }
  static std::string Edited(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }

  QImageDc kept{kWidth, kHeight};
  Dc::Frame last;
};

TEST_F(KeptFrameTest, DrawnAgainWhereItChangedItEqualsTheWholeFrame) {
  kept.SaveDC();
  ASSERT_EQ(DrawKept(kScene), (RECT{0, 0, kWidth, kHeight}));
  ASSERT_EQ(Differences(kScene), 0);
  EXPECT_TRUE(DrawKept(kScene).empty());  // the same frame again: nothing to draw

  // Each edit applies to the scene as the edits before left it.
  struct Edit {
    const char* what;
    const char* from;
    const char* to;
    bool local;  // the area drawn again stays below a quarter of the canvas
  };
  const Edit edits[] = {
      {"a line's end", "LineTo 100 20\n", "LineTo 104 22\n", false},
      {"a label's text (opaque, under the XOR line)", "\"1.0850\"", "\"1.0853\"", true},
      {"a label's place", "TextOut 110 100 \"1.0853\"", "TextOut 112 98 \"1.0853\"", true},
      {"a dotted line's start (the pattern moves)", "MoveTo 0 40\nLineTo 160 40", "MoveTo 2 40\nLineTo 160 40", true},
      {"a brush's colour", "SelectBrush 0 #00ff00", "SelectBrush 0 #00c000", true},
      {"a call fewer", "SetPixel 3 3 #ff0000\n", "", true},
      {"a call more", "SetROP2 10\n", "SetPixel 140 5 #0000ff\nSetROP2 10\n", true},
      {"a turned text's angle", "\"DejaVu Sans\" 900", "\"DejaVu Sans\" 450", false},
      {"an italic text's colour", "SetTextColor #ff0000", "SetTextColor #0000ff", false},
      {"a clip", "IntersectClipRect 120 0 160 30", "IntersectClipRect 110 0 160 30", true},
      {"the background", "FillRect 0 0 160 120 0 #ffffff", "FillRect 0 0 160 120 0 #fffff0", false},
  };
  std::string scene = kScene;
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    scene = Edited(scene, edit.from, edit.to);
    const RECT changed = DrawKept(scene);
    EXPECT_FALSE(changed.empty());
    if (edit.local) {
      EXPECT_LT(changed.width() * changed.height(), kWidth * kHeight / 4);
    }
    EXPECT_EQ(Differences(scene), 0);
  }
}

TEST_F(KeptFrameTest, AFrameWithACopyFromAnotherSurfaceIsNeitherKeptNorCompared) {
  QImageDc other(4, 4);
  Dc::Frame frame;
  kept.Keep(&frame);
  kept.SetPixel(1, 1, RGB(1, 2, 3));
  kept.BitBlt(0, 0, 4, 4, other, 0, 0);
  kept.Keep(nullptr);
  EXPECT_FALSE(frame.complete);
  EXPECT_NE(kept.GetPixel(1, 1), RGB(1, 2, 3));  // kept calls are not drawn
  const RECT whole{0, 0, kWidth, kHeight};
  EXPECT_EQ(Dc::Frame::Changes(frame, frame, whole), whole);
}

}  // namespace
}  // namespace platform::gdi
