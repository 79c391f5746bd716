/*
 * Draws print jobs with one QPainter on a QPrinter, and lets the user choose that printer in a
 * modal Qt dialog. A job runs StartDoc, then StartPage, drawing and EndPage for each page, then
 * EndDoc or AbortDoc. The painter becomes active in the first StartPage; until then the drawing
 * methods return without effect. SelectFont only records a spec, which TextOut and DrawText turn
 * into a QFont through a cache of one entry. SetLoMetric leaves a scale on the shared painter that
 * later drawing goes through.
 */
#include "platform/qt/qt_print_device.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <cmath>

#include "platform/qt/gui_thread.h"

namespace platform::qt {
namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

QFont PrinterFont(const platform::print::FontSpec& spec, const QPaintDevice* device) {
  QFont font(Q(spec.face));
  // QFont weights run from 1 to 1000; a value outside is pulled to the nearer end.
  font.setWeight(static_cast<QFont::Weight>(std::clamp(spec.weight, 1, 1000)));
  font.setItalic(spec.italic);
  font.setUnderline(spec.underline);
  if (spec.height > 0) {
    // A pixel size is the em; the cell asked for is ascent plus descent,
    // which differs by face.
    font.setPixelSize(spec.height);
    const qreal cell = QFontMetricsF(font, device).height();
    // Cell height grows nearly in step with the em, so one correction is enough: asked for 20, an
    // em of 20 that measures a cell of 24 becomes 20 * 20 / 24, rounded to 17.
    if (cell > 0) font.setPixelSize(std::max(1, static_cast<int>(std::lround(spec.height * spec.height / cell))));
  }
  // Measured after the height is settled, because the average width depends on it. Stretch is a
  // percentage: 6 wanted where the face gives 8 makes 75.
  if (spec.width > 0) {
    const qreal average = QFontMetricsF(font, device).averageCharWidth();
    if (average > 0) font.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * spec.width / average)), 1, 4000));
  }
  return font;
}

// Members are initialised in declaration order, so m_owned already holds the printer when its
// address is taken. The painter is declared after both and so is destroyed before the printer it
// paints on.
QtPrintDevice::QtPrintDevice(std::unique_ptr<QPrinter> printer)
    : m_owned(std::move(printer)), m_printer(m_owned.get()), m_painter(std::make_unique<QPainter>()) {}

// m_owned stays null here. The printer must outlive this device, whose destructor may still abort
// a job on it.
QtPrintDevice::QtPrintDevice(QPrinter* printer) : m_printer(printer), m_painter(std::make_unique<QPainter>()) {}

QtPrintDevice::~QtPrintDevice() {
  if (m_painter->isActive()) AbortDoc();
}

int QtPrintDevice::PrintableWidth() const { return m_printer->width(); }
int QtPrintDevice::PrintableHeight() const { return m_printer->height(); }

// The reference is to m_font itself, so a call with another spec changes what it refers to.
// Measuring in a different font replaces the cached one but not m_selected, from which the next
// text drawn gets its font back.
const QFont& QtPrintDevice::FontFor(const platform::print::FontSpec& spec) {
  if (!m_fontMade || !(spec == m_fontSpec)) {
    m_font = PrinterFont(spec, m_printer);
    m_fontSpec = spec;
    m_fontMade = true;
  }
  return m_font;
}

// Measures against the printer, not the painter, so a job can be laid out before its first page is
// started.
int QtPrintDevice::TextWidth(const platform::print::FontSpec& font, const std::string& text) {
  return static_cast<int>(std::lround(QFontMetricsF(FontFor(font), m_printer).horizontalAdvance(Q(text))));
}

// The painter starts with the first page, so a job without pages writes
// nothing (no empty PDF file, no blank sheet).
bool QtPrintDevice::StartDoc(const std::string& title) {
  // The name must be set before the painter begins on the printer. A printer that cannot be opened
  // shows only in the first StartPage, not here.
  m_printer->setDocName(Q(title));
  return true;
}

bool QtPrintDevice::StartPage() {
  // Beginning the painter opens the first page by itself; newPage is needed from the second page
  // on.
  if (!m_painter->isActive()) return m_painter->begin(m_printer);
  return m_printer->newPage();
}

// Nothing is ejected here: the page is finished by the next newPage or by the painter's end.
bool QtPrintDevice::EndPage() { return m_painter->isActive(); }

bool QtPrintDevice::EndDoc() {
  if (!m_painter->isActive()) return true;
  return m_painter->end();
}

// A PDF file cannot be taken back once written, so an aborted PDF job
// removes its half-written file.
void QtPrintDevice::AbortDoc() {
  if (!m_painter->isActive()) return;
  // Abort comes before end, which would otherwise complete the job. The file is removed last, once
  // the painter has let go of it.
  m_printer->abort();
  m_painter->end();
  if (m_printer->outputFormat() == QPrinter::PdfFormat && !m_printer->outputFileName().isEmpty())
    QFile::remove(m_printer->outputFileName());
}

// Kept for the texts that follow: the font may be chosen before the page
// (and so the painter) has started.
void QtPrintDevice::SelectFont(const platform::print::FontSpec& font) {
  m_selected = font;
  m_fontSelected = true;
}

void QtPrintDevice::TextOut(int x, int y, const std::string& text, platform::print::TextAlign align) {
  if (!m_painter->isActive()) return;
  // Beginning a painter resets its font, so the selection is applied at each text rather than
  // once.
  if (m_fontSelected) m_painter->setFont(FontFor(m_selected));
  const QString s = Q(text);
  const QFontMetrics metrics = m_painter->fontMetrics();
  const int width = metrics.horizontalAdvance(s);
  // For right alignment x is the right edge: x 500 and a text 80 wide start at 420.
  const int left = align == platform::print::TextAlign::Right ? x - width : x;
  m_painter->fillRect(QRect(left, y, width, metrics.height()), Qt::white);
  m_painter->setPen(Qt::black);
  // y is the top of the character cell while drawText wants the baseline, hence the ascent.
  m_painter->drawText(QPoint(left, y + metrics.ascent()), s);
}

void QtPrintDevice::Line(int x1, int y1, int x2, int y2) {
  if (!m_painter->isActive()) return;
  m_painter->setPen(QPen(Qt::black, 0));  // cosmetic: one device pixel
  m_painter->drawLine(x1, y1, x2, y2);
}

void QtPrintDevice::StretchBitmap(int left, int top, int right, int bottom, int width, int height,
                                  const std::uint8_t* bgrBottomUp, int rowBytes) {
  // A pixel takes three bytes, and rows may be padded: 5 pixels need 15 bytes and a rowBytes of 16
  // is accepted. The image borrows the caller's buffer, which must stay valid during the call.
  if (!m_painter->isActive() || !bgrBottomUp || width <= 0 || height <= 0 || rowBytes < 3 * width) return;
  // The rows come bottom first: the image is read as it lies, then turned.
  const QImage rows(bgrBottomUp, width, height, rowBytes, QImage::Format_BGR888);
  const QImage picture = rows.mirrored(false, true);
  m_painter->save();
  // The target is in device pixels even while the tenths of a millimetre scale is on; restore
  // brings that scale back.
  m_painter->resetTransform();
  m_painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Right and bottom are exclusive, but QRect includes its last pixel: 0 to 100 becomes 0 to 99,
  // 100 pixels wide.
  m_painter->drawImage(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).normalized(), picture);
  m_painter->restore();
}

namespace {

// Red is in the lowest byte: 0x336699 gives red 0x99, green 0x66 and blue 0x33.
QColor FromColour(platform::print::Colour c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

// Tenths of a millimetre with y up: one transform on the painter, kept
// across pages (a new page resets nothing of it here: it is set again).
void QtPrintDevice::SetLoMetric(bool on) {
  // The flag is kept even without an active painter, but the scale is applied only here, so the
  // call must follow StartPage to take effect.
  m_loMetric = on;
  if (!m_painter->isActive()) return;
  m_painter->resetTransform();
  if (!on) return;
  // An inch is 254 tenths of a millimetre: at 600 dpi one unit is about 2.36 pixels, and y -254
  // lies 600 pixels below the origin.
  const qreal perUnitX = m_printer->logicalDpiX() / 254.0;
  const qreal perUnitY = m_printer->logicalDpiY() / 254.0;
  m_painter->scale(perUnitX, -perUnitY);
}

void QtPrintDevice::Polyline(const std::vector<platform::print::PrintPoint>& points, int width,
                             platform::print::Colour colour) {
  if (!m_painter->isActive() || points.empty()) return;
  // The width is in the current units and scales with them; zero or less gives a hairline of one
  // device pixel at any scale.
  QPen pen(FromColour(colour), width > 0 ? width : 0);
  pen.setCapStyle(Qt::FlatCap);
  m_painter->setPen(pen);
  QPolygon polygon;
  for (const auto& p : points) polygon << QPoint(p.x, p.y);
  m_painter->drawPolyline(polygon);
}

void QtPrintDevice::FillRect(int left, int top, int right, int bottom, platform::print::Colour colour) {
  if (!m_painter->isActive()) return;
  // With y up, top is the larger value, so the two are put in order first.
  m_painter->fillRect(QRect(QPoint(left, std::min(top, bottom)), QPoint(right, std::max(top, bottom))).normalized(),
                      FromColour(colour));
}

void QtPrintDevice::DrawText(const std::string& text, int left, int top, int right, int bottom, unsigned format,
                             platform::print::Colour colour, platform::print::Colour background, bool transparent) {
  if (!m_painter->isActive()) return;
  if (m_fontSelected) m_painter->setFont(FontFor(m_selected));
  const QRect rect = QRect(QPoint(left, std::min(top, bottom)), QPoint(right, std::max(top, bottom))).normalized();
  int flags = 0;
  flags |= format & platform::print::kFormatCenter ? Qt::AlignHCenter
           : format & platform::print::kFormatRight ? Qt::AlignRight
                                                    : Qt::AlignLeft;
  // Vertical centring and bottom alignment count only for a single line; other text starts at the
  // top, and only that text may wrap.
  const bool single = format & platform::print::kFormatSingleLine;
  flags |= single && (format & platform::print::kFormatVCenter) ? Qt::AlignVCenter
           : single && (format & platform::print::kFormatBottom) ? Qt::AlignBottom
                                                                 : Qt::AlignTop;
  if ((format & platform::print::kFormatWordBreak) && !single) flags |= Qt::TextWordWrap;
  // Text is drawn upright: the y-up transform is undone around it.
  m_painter->save();
  const QTransform t = m_painter->transform();
  // The rectangle is mapped while the transform is still in force; after the reset it is already
  // in device pixels.
  const QRectF device = t.mapRect(QRectF(rect));
  m_painter->resetTransform();
  QFont font = m_painter->font();
  // The font size was given in tenths of a millimetre, so it is scaled by hand: 40 at 600 dpi
  // becomes 94 pixels. The vertical factor is negative, hence the absolute value.
  if (m_loMetric && font.pixelSize() > 0)
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * std::abs(t.m22())))));
  m_painter->setFont(font);
  if (!transparent) m_painter->fillRect(device, FromColour(background));
  m_painter->setPen(FromColour(colour));
  m_painter->drawText(device, flags, Q(text));
  // Also puts back the unscaled font, so that the scaling does not build up from call to call.
  m_painter->restore();
}

std::unique_ptr<platform::print::PrintDevice> QtPrintDialog::ChoosePrinter() { return Ask(nullptr); }

std::unique_ptr<platform::print::PrintDevice> QtPrintDialog::ChoosePrinterForPages(platform::print::PageRange& range) {
  return Ask(&range);
}

// Returns null when the dialog is cancelled, and then leaves the range as it was. The lambda
// writes to locals by reference, so it relies on OnGuiThread returning only after it has run.
std::unique_ptr<platform::print::PrintDevice> QtPrintDialog::Ask(platform::print::PageRange* range) {
  std::unique_ptr<platform::print::PrintDevice> chosen;
  OnGuiThread([&] {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), QApplication::activeWindow());
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintToFile |
                                                       QAbstractPrintDialog::PrintShowPageSize |
                                                       QAbstractPrintDialog::PrintCollateCopies;
    if (range) {
      options |= QAbstractPrintDialog::PrintPageRange;
      dialog.setMinMax(range->minPage, range->maxPage);
      dialog.setFromTo(range->minPage, range->maxPage);
    }
    dialog.setOptions(options);
    if (dialog.exec() != QDialog::Accepted) return;
    // The job prints the range itself: the printer must not skip pages.
    if (range && dialog.printRange() == QAbstractPrintDialog::PageRange && printer->fromPage() > 0) {
      range->fromPage = printer->fromPage();
      range->toPage = printer->toPage();
      printer->setFromTo(0, 0);
    }
    // Moving the pointer leaves the QPrinter where it is, so the dialog, still in scope, keeps a
    // valid printer.
    chosen = std::make_unique<QtPrintDevice>(std::move(printer));
  });
  return chosen;
}

void InstallQtPrintDialog() { platform::print::SetPrintDialogHandler(std::make_shared<QtPrintDialog>()); }

}  // namespace platform::qt
