/*
 * Drives device contexts that draw nothing on screen and checks what they leave behind. A
 * RecordingDc turns each call into one line of text, so most tests make calls and compare text(),
 * and ReplayScript goes the other way, from lines back to calls. Text layout is checked through
 * TextSpyDc, which catches the laid-out pieces at PaintText. The rest covers saved and selected
 * state, pixel and colour arithmetic, the memory bitmap and the font holder. Expected numbers are
 * exact pixels, so they depend on the font that Font12x6 makes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/gdi/gdi_script.h"
#include "platform/gdi/memory_canvas.h"
#include "platform/gdi/recording_dc.h"

namespace platform::gdi {
namespace {

// Keeps where texts were put, so layout can be checked without pixels.
class TextSpyDc : public RecordingDc {
 public:
  struct Put {
    int left, top;
    std::string text;
  };
  std::vector<Put> puts;

 protected:
  void PaintText(int left, int top, std::string_view text, const RECT&) override {
    // The text arrives as a view, so it is copied to stay valid after the call.
    puts.push_back({left, top, std::string(text)});
  }
};

HFONT Font12x6() {
  LogFont f;
  f.height = 12, f.width = 6, f.face = "Verdana";
  return CreateFontIndirect(f);
}

TEST(GdiRecording, WritesEachCallWithItsArguments) {
  RecordingDc dc;
  dc.SelectObject(CreatePen(PS_DOT, 1, RGB(0, 0, 0)));
  dc.SelectStockObject(NULL_BRUSH);
  dc.SetROP2(R2_NOTXORPEN);
  dc.SelectObject(Font12x6());
  dc.SetTextColor(RGB(0x12, 0x34, 0x56));
  dc.MoveTo(2, 2);
  dc.LineTo(10, 2);
  // The corners are given in reverse, 20 before 10, and must be recorded as passed, not put in
  // order.
  dc.Rectangle(20, 10, 10, 20);
  // A COLORREF keeps red in its lowest byte: 0xD98F6D has red 6D, green 8F and blue D9, so the
  // script shows #6d8fd9.
  dc.FillRect({2, 2, 6, 6}, CreateSolidBrush(0xD98F6D));
  dc.TextOut(100, 50, "12");
  dc.TextOut(0, 0, "say \"hi\"\\");
  const RECT box{1, 2, 30, 40};
  dc.ExtTextOut(5, 6, ETO_OPAQUE, &box, "x");
  dc.SelectClipRgn(CreateRectRgn(0, 0, 8, 8));
  // A null region takes the clip away and is recorded as the bare call name, which keeps it
  // distinct from an empty rectangle.
  dc.SelectClipRgn(nullptr);
  dc.SaveDC();
  dc.RestoreDC(-1);
  EXPECT_EQ(dc.text(),
            "SelectPen 2 1 #000000\n"
            "SelectBrush 1 #000000\n"
            "SetROP2 10\n"
            "SelectFont 12 6 400 0 0 \"Verdana\"\n"
            "SetTextColor #123456\n"
            "MoveTo 2 2\n"
            "LineTo 10 2\n"
            "Rectangle 20 10 10 20\n"
            "FillRect 2 2 6 6 0 #6d8fd9\n"
            "TextOut 100 50 \"12\"\n"
            "TextOut 0 0 \"say \\\"hi\\\"\\\\\"\n"
            "ExtTextOut 5 6 2 1 2 30 40 \"x\"\n"
            "SelectClipRgn 0 0 8 8\n"
            "SelectClipRgn\n"
            "SaveDC\n"
            "RestoreDC -1\n");
}

TEST(GdiRecording, ReplayGivesBackTheScript) {
  const std::string script =
      "SelectPen 1 2 #ff0000\n"
      "SelectBrush 0 #00ff00\n"
      "SetBkMode 2\n"
      "SetBkColor #ff0000\n"
      "SetTextAlign 10\n"
      "SelectFont -11 0 700 1 0 \"Times New Roman\"\n"
      "IntersectClipRect 1 1 60 60\n"
      "MoveTo 0 0\n"
      "LineTo 63 63\n"
      "Ellipse 5 5 20 20\n"
      "Arc 5 5 20 20 20 12 5 12\n"
      "SetPixel 3 3 #0000ff\n"
      "TextOut 100 50 \"a \\\"b\\\"\\nc\"\n"
      "DrawText \"two words\" 0 0 40 20 37\n"
      "SaveDC\n"
      "RestoreDC 1\n";
  RecordingDc dc;
  std::string error;
  // The added comment and blank line must be skipped by the replay, so they do not come back in
  // text().
  ASSERT_TRUE(ReplayScript("# a comment\n\n" + script, dc, &error)) << error;
  EXPECT_EQ(dc.text(), script);
}

TEST(GdiRecording, ReplayNamesTheBadLine) {
  // Line numbers count from 1. In "takes iic" each letter stands for one argument, i for a number
  // and c for a colour, so "SelectPen 0 1 5" fails because its third argument is no colour.
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"MoveTo 1 2\nFrobnicate 1\n", "line 2: unknown call Frobnicate"},
      {"SetBkColor #12345\n", "line 1: bad colour #12345"},
      {"LineTo 1 x\n", "line 1: bad number x"},
      {"LineTo 1\n", "line 1: LineTo takes ii"},
      {"TextOut 1 2 \"open\n", "line 1: unterminated text"},
      {"SelectPen 0 1 5\n", "line 1: SelectPen takes iic"},
  };
  for (const auto& c : cases) {
    RecordingDc dc;
    std::string error;
    EXPECT_FALSE(ReplayScript(c.script, dc, &error)) << c.script;
    EXPECT_EQ(error, c.error);
  }
}

TEST(GdiRecording, TextCellFollowsTheAlignment) {
  const struct {
    unsigned align;
    RECT cell;
  } cases[] = {
      {TA_RIGHT | TA_BOTTOM, {88, 38, 100, 50}},
      {TA_LEFT | TA_TOP, {100, 50, 112, 62}},
      {TA_CENTER | TA_BASELINE, {94, 40, 106, 52}},  // ascent 10 of a 12-pixel cell
  };
  for (const auto& c : cases) {
    RecordingDc dc;
    dc.SelectObject(Font12x6());
    dc.SetTextAlign(c.align);
    EXPECT_EQ(dc.TextCell(100, 50, "12"), c.cell) << c.align;
  }
  RecordingDc dc;
  LogFont noWidth;
  noWidth.height = -14;
  dc.SelectObject(CreateFontIndirect(noWidth));
  EXPECT_EQ(dc.GetTextExtent("ab"), (SIZE{14, 14}));  // half the height per character
  EXPECT_EQ(dc.GetTextExtent("жж"), (SIZE{14, 14}));  // characters, not bytes
}

TEST(GdiRecording, DrawTextPlacesLines) {
  TextSpyDc dc;
  dc.SelectObject(Font12x6());
  // For "ab", 12 pixels wide and high, centring gives (60 - 12) / 2 = 24 across and (40 - 12) / 2
  // = 14 down; right and bottom give 48 and 28.
  RECT box{0, 0, 60, 40};
  // Vertical centring needs a single line; otherwise the text sits on top.
  dc.DrawText("ab", box, DT_VCENTER | DT_CENTER);
  dc.DrawText("ab", box, DT_VCENTER | DT_CENTER | DT_SINGLELINE);
  dc.DrawText("ab", box, DT_BOTTOM | DT_RIGHT | DT_SINGLELINE);
  dc.DrawText("aaa bbb ccc", box, DT_WORDBREAK);  // 42 px per two words: wraps after "aaa bbb"
  // A single & only marks the next letter and is dropped, while && yields one visible &.
  dc.DrawText("&File && more", box, DT_SINGLELINE);
  // Five calls give six pieces because the wrapped text is painted line by line; a third word
  // would have needed 66 of the 60 pixels.
  ASSERT_EQ(dc.puts.size(), 6u);
  EXPECT_EQ(dc.puts[0].left, 24);
  EXPECT_EQ(dc.puts[0].top, 0);
  EXPECT_EQ(dc.puts[1].top, 14);
  EXPECT_EQ(dc.puts[2].left, 48);
  EXPECT_EQ(dc.puts[2].top, 28);
  EXPECT_EQ(dc.puts[3].text, "aaa bbb");
  EXPECT_EQ(dc.puts[4].text, "ccc");
  EXPECT_EQ(dc.puts[4].top, 12);
  EXPECT_EQ(dc.puts[5].text, "File & more");

  // The starting box is far too small on purpose. Left and top stay, and the size grows to the
  // longest line, 5 * 6 = 30, and to two lines, 2 * 12 = 24, which is also the return value.
  RECT calc{10, 10, 11, 11};
  EXPECT_EQ(dc.DrawText("one\nthree", calc, DT_CALCRECT), 24);
  EXPECT_EQ(calc, (RECT{10, 10, 40, 34}));
  EXPECT_EQ(dc.puts.size(), 6u);  // measuring draws nothing
}

TEST(GdiState, SaveAndRestoreByLevelOrCount) {
  RecordingDc dc;
  dc.SetROP2(R2_XORPEN);
  EXPECT_EQ(dc.SaveDC(), 1);
  dc.SetROP2(R2_NOTXORPEN);
  // The clip changes between the two saves, so it belongs to level 2 only and shows that saving
  // covers more than the raster mode.
  dc.IntersectClipRect(5, 5, 10, 10);
  EXPECT_EQ(dc.SaveDC(), 2);
  dc.SetROP2(R2_BLACK);
  // A negative argument counts back from the newest save, so -1 undoes level 2; the positive 1
  // below names level 1 itself.
  EXPECT_TRUE(dc.RestoreDC(-1));
  EXPECT_EQ(dc.GetROP2(), R2_NOTXORPEN);
  EXPECT_EQ(dc.GetClipBox(), (RECT{5, 5, 10, 10}));
  EXPECT_TRUE(dc.RestoreDC(1));
  EXPECT_EQ(dc.GetROP2(), R2_XORPEN);
  EXPECT_EQ(dc.GetClipBox(), (RECT{0, 0, 1024, 768}));
  EXPECT_FALSE(dc.RestoreDC(1));  // the level was used up
  EXPECT_FALSE(dc.RestoreDC(-1));
  EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 96);
}

TEST(GdiState, SelectReturnsWhatItDisplaced) {
  RecordingDc dc;
  const HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  const HPEN first = dc.SelectObject(red);
  // A new context starts with the stock black pen, and the comparison relies on the stock object
  // being the same handle at each request.
  EXPECT_EQ(first, AsPen(GetStockObject(BLACK_PEN)));
  EXPECT_EQ(dc.SelectObject(first), red);
  EXPECT_EQ(dc.SelectObject(HPEN()), nullptr);  // nothing to select changes nothing
  EXPECT_EQ(dc.GetCurrentPen(), first);
}

// Halves go up, as in floor(v + 0.5), so -1.5 gives -1. The limit of 2^30 either way must apply
// before the conversion, because converting a double outside the range of int is undefined; NaN
// becomes 0.
TEST(GdiValues, RoundPixelClampsBeforeRounding) {
  const struct {
    double v;
    int pixel;
  } cases[] = {
      {10.5, 11}, {-0.5, 0}, {-1.5, -1}, {2.49, 2}, {1e300, 1 << 30}, {-1e300, -(1 << 30)},
      {std::numeric_limits<double>::infinity(), 1 << 30}, {std::nan(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundPixel(c.v), c.pixel) << c.v;
}

TEST(GdiValues, RasterOperationsAndSizes) {
  const COLORREF dest = RGB(12, 200, 99);
  // This mode inverts the XOR of pen and destination, so drawing the same thing twice restores the
  // pixel, as rubber-band lines need.
  EXPECT_EQ(ApplyRop2(R2_NOTXORPEN, 0, ApplyRop2(R2_NOTXORPEN, 0, dest)), dest);
  EXPECT_EQ(ApplyRop2(R2_NOTXORPEN, 0, RGB(255, 255, 255)), RGB(0, 0, 0));
  EXPECT_EQ(ApplyRop2(R2_COPYPEN, RGB(1, 2, 3), dest), RGB(1, 2, 3));
  EXPECT_EQ(ApplyRop2(R2_NOT, 0, RGB(0, 255, 0)), RGB(255, 0, 255));
  // At 96 dots per inch, 8.6 points are 11.47 pixels and 8 points 10.67, so both round to 11. The
  // minus sign asks for character height rather than cell height.
  EXPECT_EQ(PointsToHeight(8.6), -11);
  EXPECT_EQ(PointsToHeight(8), -11);
}

TEST(MemoryCanvasTest, RowsAndHeadersAsABmpFileWants) {
  RecordingDc window;
  // Three bytes per pixel, rounded up to a multiple of four: a width of 5 needs 15 bytes and takes
  // 16.
  for (const auto& [width, row] : {std::pair{1, 4}, {2, 8}, {4, 12}, {5, 16}}) {
    MemoryCanvas canvas(window, width, 3);
    EXPECT_EQ(canvas.rowBytes(), row) << width;
    EXPECT_EQ(canvas.imageSize(), row * 3);
    EXPECT_EQ(canvas.bits().size(), static_cast<std::size_t>(row * 3));
  }
  MemoryCanvas canvas(window, 300, 2);
  const auto h = canvas.headerBytes();
  ASSERT_EQ(h.size(), 54u);
  EXPECT_EQ(h[0], 'B');
  EXPECT_EQ(h[1], 'M');
  // Reads a little-endian number. The top byte is made unsigned first, because shifting it by 24
  // as an int could reach the sign bit.
  const auto u32 = [&h](int at) { return h[at] | h[at + 1] << 8 | h[at + 2] << 16 | unsigned(h[at + 3]) << 24; };
  EXPECT_EQ(u32(2), 54u + 900u * 2);
  EXPECT_EQ(u32(10), 54u);
  EXPECT_EQ(u32(14), 40u);
  EXPECT_EQ(u32(18), 300u);
  EXPECT_EQ(u32(22), 2u);
  EXPECT_EQ(h[28], 24);
}

TEST(MemoryCanvasTest, DrawsIntoTheWindowsRecording) {
  RecordingDc window;
  {
    // The brush is selected and fills the whole canvas during construction, so both lines come
    // before the first drawing call.
    MemoryCanvas canvas(window, 40, 30, CreateSolidBrush(RGB(255, 255, 255)));
    canvas.dc().LineTo(5, 5);
    canvas.blitTo(window, 7, 8);
  }
  EXPECT_EQ(window.text(),
            "SelectBrush 0 #ffffff\n"
            "FillRect 0 0 40 30 0 #ffffff\n"
            "LineTo 5 5\n"
            "BitBlt 7 8 40 30 0 0\n");
}

TEST(GdiHolders, SelectAndRestore) {
  RecordingDc dc;
  GdiFont empty;
  EXPECT_FALSE(empty.select(dc));
  EXPECT_FALSE(empty.restore(dc));
  EXPECT_TRUE(dc.lines().empty());

  const HFONT before = dc.GetCurrentFont();
  GdiFont font(12, 6, FW_BOLD, "Verdana");
  EXPECT_TRUE(font.select(dc));
  EXPECT_EQ(dc.GetCurrentFont(), font.font());
  EXPECT_EQ(font.font()->log().charSet, RUSSIAN_CHARSET);
  EXPECT_TRUE(font.restore(dc));
  EXPECT_EQ(dc.GetCurrentFont(), before);
  // The first restore used up the remembered font, so a second one has nothing to put back and
  // reports false.
  EXPECT_FALSE(font.restore(dc));
}

}  // namespace
}  // namespace platform::gdi
