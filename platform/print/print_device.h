#pragma once
// Printing as the program needs it: a printer chosen in the print dialog,
// measured and drawn on in its own device units, page by page. The Qt side
// (platform/qt/qt_print_device.h) puts this on QPrinter, so any printer or a
// PDF file can be the target; tests use RecordingPrintDevice.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::print {

// A font as it is asked of the printer. Sizes are device units: the height
// is the character cell (ascent plus descent), the width the average
// character width (0: the face's own proportions).
struct FontSpec {
  std::string face;
  int height = 0;
  int width = 0;
  int weight = 400;  // 400 normal, 700 bold
  bool italic = false;
  bool underline = false;

  bool operator==(const FontSpec&) const = default;
};

// Where x lies on the text drawn: its left or its right edge.
enum class TextAlign { Left, Right };

// The format flags of a text drawn in a rectangle (the platform's values).
enum TextFormat : unsigned {
  kFormatCenter = 1,
  kFormatRight = 2,
  kFormatVCenter = 4,
  kFormatBottom = 8,
  kFormatWordBreak = 16,
  kFormatSingleLine = 32,
};

// A colour as 0x00BBGGRR.
using Colour = unsigned;

// A point of a form drawing.
struct PrintPoint {
  int x = 0, y = 0;
  bool operator==(const PrintPoint&) const = default;
};

// One print job on one printer. Calls follow the job's order: StartDoc,
// then StartPage / drawing / EndPage for every page, then EndDoc (or
// AbortDoc on failure).
class PrintDevice {
 public:
  virtual ~PrintDevice() = default;

  // The printable area, in device units.
  virtual int PrintableWidth() const = 0;
  virtual int PrintableHeight() const = 0;
  // The width of a text in a font, device units. Usable before StartDoc.
  virtual int TextWidth(const FontSpec& font, const std::string& text) = 0;

  // Each returns false on failure (the job is then aborted by its caller).
  virtual bool StartDoc(const std::string& title) = 0;
  virtual bool StartPage() = 0;
  virtual bool EndPage() = 0;
  virtual bool EndDoc() = 0;
  // Drops the job; nothing of it is printed or kept.
  virtual void AbortDoc() = 0;

  // The font of the following TextOut calls.
  virtual void SelectFont(const FontSpec& font) = 0;
  // A text whose character cell has its top at y, on an opaque white
  // background, not clipped.
  virtual void TextOut(int x, int y, const std::string& text, TextAlign align = TextAlign::Left) = 0;
  // A thin black line.
  virtual void Line(int x1, int y1, int x2, int y2) = 0;
  // A picture of width x height pixels (24-bit BGR rows, bottom row first,
  // each `rowBytes` long) stretched over the rectangle, in device units
  // whatever SetLoMetric says.
  virtual void StretchBitmap(int left, int top, int right, int bottom, int width, int height,
                             const std::uint8_t* bgrBottomUp, int rowBytes) = 0;

  // --- the drawing of forms ---
  // From here on coordinates are tenths of a millimetre from the printable
  // area's top left with y growing upwards (so a page lies at negative y);
  // false returns to device units.
  virtual void SetLoMetric(bool on) = 0;
  // Lines and outlines through the points, with a solid pen of `width`
  // (0: the thinnest) in `colour`.
  virtual void Polyline(const std::vector<PrintPoint>& points, int width, Colour colour) = 0;
  virtual void FillRect(int left, int top, int right, int bottom, Colour colour) = 0;
  // A text in a rectangle with the format flags, in the selected font and
  // `colour`; on `background` unless `transparent`.
  virtual void DrawText(const std::string& text, int left, int top, int right, int bottom, unsigned format,
                        Colour colour, Colour background, bool transparent) = 0;
};

// The pages a print dialog offers (the document's first and last) and the
// range the user chose from them (from > to prints backwards).
struct PageRange {
  int minPage = 1;
  int maxPage = 1;
  int fromPage = 1;
  int toPage = 1;
};

// The print dialog: asks the user for a printer and its settings.
class PrintDialogHandler {
 public:
  virtual ~PrintDialogHandler() = default;
  // The chosen printer, ready for one job; null when the user cancels.
  virtual std::unique_ptr<PrintDevice> ChoosePrinter() = 0;
  // The same, offering the pages of `range` and setting its from and to
  // pages to the user's choice; a dialog without a page choice keeps them
  // all.
  virtual std::unique_ptr<PrintDevice> ChoosePrinterForPages(PageRange& range) {
    range.fromPage = range.minPage;
    range.toPage = range.maxPage;
    return ChoosePrinter();
  }
};

// Asks the installed handler. Without a GUI the default handler answers
// Cancel: there is no one to ask.
std::unique_ptr<PrintDevice> ChoosePrinter();
std::unique_ptr<PrintDevice> ChoosePrinterForPages(PageRange& range);

// Installs a handler (null restores the default) and returns the previous
// one.
std::shared_ptr<PrintDialogHandler> SetPrintDialogHandler(std::shared_ptr<PrintDialogHandler> handler);

}  // namespace platform::print
