#pragma once
// Printing on QPrinter: a real printer chosen in the Qt print dialog, or a
// PDF file. Device units are the printer's pixels.
#include <QFont>
#include <memory>

#include "platform/print/print_device.h"

class QPaintDevice;
class QPainter;
class QPrinter;

namespace platform::qt {

// The font closest to what was asked: the face (or the one fontconfig puts
// in its place), sized so that its character cell is `height` device pixels
// and stretched so that its average character is `width` pixels wide.
QFont PrinterFont(const platform::print::FontSpec& spec, const QPaintDevice* device);

class QtPrintDevice : public platform::print::PrintDevice {
 public:
  explicit QtPrintDevice(std::unique_ptr<QPrinter> printer);
  // Over a printer someone else owns (a print preview's).
  explicit QtPrintDevice(QPrinter* printer);
  ~QtPrintDevice() override;  // aborts a job still open

  QPrinter& Printer() { return *m_printer; }

  int PrintableWidth() const override;
  int PrintableHeight() const override;
  int TextWidth(const platform::print::FontSpec& font, const std::string& text) override;
  bool StartDoc(const std::string& title) override;
  bool StartPage() override;
  bool EndPage() override;
  bool EndDoc() override;
  void AbortDoc() override;
  void SelectFont(const platform::print::FontSpec& font) override;
  void TextOut(int x, int y, const std::string& text, platform::print::TextAlign align) override;
  void Line(int x1, int y1, int x2, int y2) override;
  void StretchBitmap(int left, int top, int right, int bottom, int width, int height, const std::uint8_t* bgrBottomUp,
                     int rowBytes) override;
  void SetLoMetric(bool on) override;
  void Polyline(const std::vector<platform::print::PrintPoint>& points, int width,
                platform::print::Colour colour) override;
  void FillRect(int left, int top, int right, int bottom, platform::print::Colour colour) override;
  void DrawText(const std::string& text, int left, int top, int right, int bottom, unsigned format,
                platform::print::Colour colour, platform::print::Colour background, bool transparent) override;

 private:
  const QFont& FontFor(const platform::print::FontSpec& spec);

  std::unique_ptr<QPrinter> m_owned;
  QPrinter* m_printer;
  std::unique_ptr<QPainter> m_painter;
  // The last font made, kept: the same one is asked for again and again.
  platform::print::FontSpec m_fontSpec;
  QFont m_font;
  bool m_fontMade = false;
  platform::print::FontSpec m_selected;  // of SelectFont
  bool m_fontSelected = false;
  bool m_loMetric = false;
};

// The print dialog shown with QPrintDialog (on the GUI thread; a worker
// asking waits). A job that knows its pages offers a page range.
class QtPrintDialog : public platform::print::PrintDialogHandler {
 public:
  std::unique_ptr<platform::print::PrintDevice> ChoosePrinter() override;
  std::unique_ptr<platform::print::PrintDevice> ChoosePrinterForPages(platform::print::PageRange& range) override;

 private:
  std::unique_ptr<platform::print::PrintDevice> Ask(platform::print::PageRange* range);
};

// Installs QtPrintDialog as the program's print dialog.
void InstallQtPrintDialog();

}  // namespace platform::qt
