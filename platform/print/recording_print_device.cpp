/*
 * Appends a PrintCall for each drawing, measuring or job request to one shared list, in call
 * order, and draws nothing. Count and TextsOnPage answer from that list, telling pages apart by
 * its StartPage entries. A step set up to fail is recorded before it returns false, so the list
 * shows the attempt too. StartPage advances the page counter and EndPage compares the same
 * counter, so EndPage speaks of the page started last.
 */
#include "platform/print/recording_print_device.h"

#include <algorithm>

#include "platform/text/text.h"

namespace platform::print {
namespace {

// Fields not passed here keep the PrintCall defaults unless the caller sets them afterwards.
PrintCall Call(PrintCall::Kind kind, std::string text = {}, int x = 0, int y = 0) {
  PrintCall call;
  call.kind = kind;
  call.text = std::move(text);
  call.x = x;
  call.y = y;
  return call;
}

}  // namespace

int RecordingPrintDevice::Count(PrintCall::Kind kind) const {
  return static_cast<int>(std::count_if(m_calls->begin(), m_calls->end(),
                                        [kind](const PrintCall& c) { return c.kind == kind; }));
}

std::vector<PrintCall> RecordingPrintDevice::TextsOnPage(int page) const {
  std::vector<PrintCall> out;
  int current = 0;
  for (const PrintCall& c : *m_calls) {
    if (c.kind == PrintCall::Kind::StartPage) ++current;
    // Texts before the first StartPage belong to page 0. DrawText records TextRect, so its texts
    // are not among these.
    if (c.kind == PrintCall::Kind::Text && current == page) out.push_back(c);
  }
  return out;
}

int RecordingPrintDevice::TextWidth(const FontSpec& font, const std::string& text) {
  PrintCall call = Call(PrintCall::Kind::Measure, text);
  call.font = font;
  m_calls->push_back(call);
  std::size_t chars = 0;
  // Counts characters, not bytes; the loop relies on DecodeUtf8 moving pos forward.
  for (std::size_t pos = 0; pos < text.size(); ++chars) platform::text::DecodeUtf8(text, pos);
  // A width of 0 takes half the height. Five characters at height 20 and 110 percent give 5 * 10 *
  // 110 / 100 = 55; long long keeps the product from overflowing int before the division.
  const long long cell = font.width > 0 ? font.width : font.height / 2;
  return static_cast<int>(static_cast<long long>(chars) * cell * m_widthPercent / 100);
}

bool RecordingPrintDevice::StartDoc(const std::string& title) {
  m_calls->push_back(Call(PrintCall::Kind::StartDoc, title));
  return !m_failStartDoc;
}

bool RecordingPrintDevice::StartPage() {
  m_calls->push_back(Call(PrintCall::Kind::StartPage));
  // The counter is raised before the comparison, so the first page is 1 and the default of 0
  // matches no page.
  return ++m_pagesStarted != m_failStartPage;
}

bool RecordingPrintDevice::EndPage() {
  m_calls->push_back(Call(PrintCall::Kind::EndPage));
  return m_pagesStarted != m_failEndPage;
}

bool RecordingPrintDevice::EndDoc() {
  m_calls->push_back(Call(PrintCall::Kind::EndDoc));
  return !m_failEndDoc;
}

void RecordingPrintDevice::AbortDoc() { m_calls->push_back(Call(PrintCall::Kind::AbortDoc)); }

void RecordingPrintDevice::SelectFont(const FontSpec& font) {
  PrintCall call = Call(PrintCall::Kind::SelectFont);
  call.font = font;
  m_calls->push_back(call);
}

void RecordingPrintDevice::TextOut(int x, int y, const std::string& text, TextAlign align) {
  PrintCall call = Call(PrintCall::Kind::Text, text, x, y);
  call.align = align;
  m_calls->push_back(call);
}

void RecordingPrintDevice::Line(int x1, int y1, int x2, int y2) {
  PrintCall call = Call(PrintCall::Kind::Line, {}, x1, y1);
  call.x2 = x2;
  call.y2 = y2;
  m_calls->push_back(call);
}

void RecordingPrintDevice::StretchBitmap(int left, int top, int right, int bottom, int width, int height,
                                         const std::uint8_t* bgrBottomUp, int rowBytes) {
  PrintCall call = Call(PrintCall::Kind::Bitmap, {}, left, top);
  call.x2 = right;
  call.y2 = bottom;
  call.bitmapWidth = width;
  call.bitmapHeight = height;
  call.rowBytes = rowBytes;
  // Pixels are copied, since the caller's buffer may not outlive the call. Rows may be padded:
  // width 5 needs 15 bytes, so 16 is accepted and 16 * height bytes are kept. Otherwise the call
  // is listed with an empty bitmap.
  if (bgrBottomUp && width > 0 && height > 0 && rowBytes >= 3 * width)
    call.bitmap.assign(bgrBottomUp, bgrBottomUp + static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height));
  m_calls->push_back(std::move(call));
}

void RecordingPrintDevice::SetLoMetric(bool on) { m_calls->push_back(Call(PrintCall::Kind::LoMetric, {}, on ? 1 : 0)); }

void RecordingPrintDevice::Polyline(const std::vector<PrintPoint>& points, int width, Colour colour) {
  PrintCall call = Call(PrintCall::Kind::Polyline);
  call.points = points;
  call.width = width;
  call.colour = colour;
  m_calls->push_back(call);
}

void RecordingPrintDevice::FillRect(int left, int top, int right, int bottom, Colour colour) {
  PrintCall call = Call(PrintCall::Kind::Fill, {}, left, top);
  call.x2 = right;
  call.y2 = bottom;
  call.colour = colour;
  m_calls->push_back(call);
}

void RecordingPrintDevice::DrawText(const std::string& text, int left, int top, int right, int bottom,
                                    unsigned format, Colour colour, Colour background, bool transparent) {
  PrintCall call = Call(PrintCall::Kind::TextRect, text, left, top);
  call.x2 = right;
  call.y2 = bottom;
  // The flags are stored as given; no wrapping or alignment is applied to the text or its
  // rectangle.
  call.format = format;
  call.colour = colour;
  call.background = background;
  call.transparent = transparent;
  m_calls->push_back(call);
}

}  // namespace platform::print
