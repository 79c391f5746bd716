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
  font.setWeight(static_cast<QFont::Weight>(std::clamp(spec.weight, 1, 1000)));
  font.setItalic(spec.italic);
  if (spec.height > 0) {
    // A pixel size is the em; the cell asked for is ascent plus descent,
    // which differs by face.
    font.setPixelSize(spec.height);
    const qreal cell = QFontMetricsF(font, device).height();
    if (cell > 0) font.setPixelSize(std::max(1, static_cast<int>(std::lround(spec.height * spec.height / cell))));
  }
  if (spec.width > 0) {
    const qreal average = QFontMetricsF(font, device).averageCharWidth();
    if (average > 0) font.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * spec.width / average)), 1, 4000));
  }
  return font;
}

QtPrintDevice::QtPrintDevice(std::unique_ptr<QPrinter> printer)
    : m_printer(std::move(printer)), m_painter(std::make_unique<QPainter>()) {}

QtPrintDevice::~QtPrintDevice() {
  if (m_painter->isActive()) AbortDoc();
}

int QtPrintDevice::PrintableWidth() const { return m_printer->width(); }
int QtPrintDevice::PrintableHeight() const { return m_printer->height(); }

const QFont& QtPrintDevice::FontFor(const platform::print::FontSpec& spec) {
  if (!m_fontMade || !(spec == m_fontSpec)) {
    m_font = PrinterFont(spec, m_printer.get());
    m_fontSpec = spec;
    m_fontMade = true;
  }
  return m_font;
}

int QtPrintDevice::TextWidth(const platform::print::FontSpec& font, const std::string& text) {
  return static_cast<int>(std::lround(QFontMetricsF(FontFor(font), m_printer.get()).horizontalAdvance(Q(text))));
}

// The painter starts with the first page, so a job without pages writes
// nothing (no empty PDF file, no blank sheet).
bool QtPrintDevice::StartDoc(const std::string& title) {
  m_printer->setDocName(Q(title));
  return true;
}

bool QtPrintDevice::StartPage() {
  if (!m_painter->isActive()) return m_painter->begin(m_printer.get());
  return m_printer->newPage();
}

bool QtPrintDevice::EndPage() { return m_painter->isActive(); }

bool QtPrintDevice::EndDoc() {
  if (!m_painter->isActive()) return true;
  return m_painter->end();
}

// A PDF file cannot be taken back once written, so an aborted PDF job
// removes its half-written file.
void QtPrintDevice::AbortDoc() {
  if (!m_painter->isActive()) return;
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
  if (m_fontSelected) m_painter->setFont(FontFor(m_selected));
  const QString s = Q(text);
  const QFontMetrics metrics = m_painter->fontMetrics();
  const int width = metrics.horizontalAdvance(s);
  const int left = align == platform::print::TextAlign::Right ? x - width : x;
  m_painter->fillRect(QRect(left, y, width, metrics.height()), Qt::white);
  m_painter->setPen(Qt::black);
  m_painter->drawText(QPoint(left, y + metrics.ascent()), s);
}

void QtPrintDevice::Line(int x1, int y1, int x2, int y2) {
  if (!m_painter->isActive()) return;
  m_painter->setPen(QPen(Qt::black, 0));  // cosmetic: one device pixel
  m_painter->drawLine(x1, y1, x2, y2);
}

std::unique_ptr<platform::print::PrintDevice> QtPrintDialog::ChoosePrinter() {
  std::unique_ptr<platform::print::PrintDevice> chosen;
  OnGuiThread([&] {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), QApplication::activeWindow());
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                      QAbstractPrintDialog::PrintCollateCopies);
    if (dialog.exec() == QDialog::Accepted) chosen = std::make_unique<QtPrintDevice>(std::move(printer));
  });
  return chosen;
}

void InstallQtPrintDialog() { platform::print::SetPrintDialogHandler(std::make_shared<QtPrintDialog>()); }

}  // namespace platform::qt
