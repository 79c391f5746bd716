#pragma once
// A print device that draws nothing and lists what it was asked, with
// metrics that do not depend on any font: a text is as wide as its number
// of characters times the font's character width (scaled by a factor, to
// play a face wider than asked). Failures can be set up at a chosen step.
// For tests of the code that prints.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/print/print_device.h"

namespace platform::print {

struct PrintCall {
  enum class Kind { StartDoc, StartPage, EndPage, EndDoc, AbortDoc, SelectFont, Text, Line, Measure, LoMetric,
                    Polyline, Fill, TextRect, Bitmap };
  Kind kind = Kind::StartDoc;
  std::string text;  // the title, the text drawn or the text measured
  int x = 0, y = 0, x2 = 0, y2 = 0;
  TextAlign align = TextAlign::Left;
  FontSpec font;  // SelectFont and Measure
  // Polyline: the points, pen width and colour; Fill: the colour (x, y, x2,
  // y2 the rectangle); TextRect: the rectangle, format, colours; LoMetric:
  // x is 1 when on.
  std::vector<PrintPoint> points;
  int width = 0;
  Colour colour = 0;
  Colour background = 0;
  bool transparent = false;
  unsigned format = 0;
  // Bitmap: its pixels (x, y, x2, y2 the rectangle), kept as they came.
  int bitmapWidth = 0, bitmapHeight = 0, rowBytes = 0;
  std::vector<std::uint8_t> bitmap;
};

class RecordingPrintDevice : public PrintDevice {
 public:
  RecordingPrintDevice(int printable_width, int printable_height)
      : m_width(printable_width), m_height(printable_height) {}

  // Texts measure `percent` of their nominal width (100 by default).
  void SetWidthPercent(int percent) { m_widthPercent = percent; }
  void FailStartDoc() { m_failStartDoc = true; }
  void FailStartPage(int page) { m_failStartPage = page; }  // 1 for the first page
  void FailEndPage(int page) { m_failEndPage = page; }
  void FailEndDoc() { m_failEndDoc = true; }

  const std::vector<PrintCall>& Calls() const { return *m_calls; }
  // The same list, still readable after the device is gone (the code under
  // test usually owns and deletes its device).
  std::shared_ptr<const std::vector<PrintCall>> SharedCalls() const { return m_calls; }
  int Count(PrintCall::Kind kind) const;
  // The texts drawn on one page (1 for the first), in order.
  std::vector<PrintCall> TextsOnPage(int page) const;

  int PrintableWidth() const override { return m_width; }
  int PrintableHeight() const override { return m_height; }
  int TextWidth(const FontSpec& font, const std::string& text) override;
  bool StartDoc(const std::string& title) override;
  bool StartPage() override;
  bool EndPage() override;
  bool EndDoc() override;
  void AbortDoc() override;
  void SelectFont(const FontSpec& font) override;
  void TextOut(int x, int y, const std::string& text, TextAlign align) override;
  void Line(int x1, int y1, int x2, int y2) override;
  void StretchBitmap(int left, int top, int right, int bottom, int width, int height, const std::uint8_t* bgrBottomUp,
                     int rowBytes) override;
  void SetLoMetric(bool on) override;
  void Polyline(const std::vector<PrintPoint>& points, int width, Colour colour) override;
  void FillRect(int left, int top, int right, int bottom, Colour colour) override;
  void DrawText(const std::string& text, int left, int top, int right, int bottom, unsigned format, Colour colour,
                Colour background, bool transparent) override;

 private:
  int m_width;
  int m_height;
  int m_widthPercent = 100;
  bool m_failStartDoc = false;
  int m_failStartPage = 0;
  int m_failEndPage = 0;
  bool m_failEndDoc = false;
  int m_pagesStarted = 0;
  std::shared_ptr<std::vector<PrintCall>> m_calls = std::make_shared<std::vector<PrintCall>>();
};

// A print dialog answered in advance: each question gets the next device of
// the factory, or Cancel when the factory is empty or gives null.
class ScriptedPrintDialog : public PrintDialogHandler {
 public:
  using Factory = std::function<std::unique_ptr<PrintDevice>()>;
  explicit ScriptedPrintDialog(Factory factory = {}) : m_factory(std::move(factory)) {}

  std::unique_ptr<PrintDevice> ChoosePrinter() override {
    ++m_asked;
    return m_factory ? m_factory() : nullptr;
  }
  // The page range answered (unset: all the pages offered).
  void SetPages(int from, int to) {
    m_from = from;
    m_to = to;
  }
  std::unique_ptr<PrintDevice> ChoosePrinterForPages(PageRange& range) override {
    m_offered = range;
    if (m_from > 0) {
      range.fromPage = m_from;
      range.toPage = m_to;
    }
    return ChoosePrinter();
  }
  int Asked() const { return m_asked; }
  // The pages the last question offered.
  const PageRange& Offered() const { return m_offered; }

 private:
  Factory m_factory;
  int m_asked = 0;
  int m_from = 0;
  int m_to = 0;
  PageRange m_offered;
};

}  // namespace platform::print
