#include "foundation/print/table_printer.h"

#include <algorithm>

#include "platform/text/text.h"

namespace {

int CharCount(const std::string& text) {
  int n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) platform::text::DecodeUtf8(text, pos);
  return n;
}

}  // namespace

TablePrinter::TablePrinter() = default;
TablePrinter::~TablePrinter() = default;

bool TablePrinter::Print(TablePrinterSource& source) {
  auto printer = platform::print::ChoosePrinter();
  if (!printer) return false;
  return Print(source, std::move(printer));
}

bool TablePrinter::Print(TablePrinterSource& source, std::unique_ptr<platform::print::PrintDevice> printer) {
  if (!printer) return false;
  m_source = &source;
  m_dc = std::move(printer);
  Layout();

  m_ok = m_dc->StartDoc(source.GetTitle());
  m_page = 0;
  m_newPage = true;
  m_pageOpen = false;
  source.FirstRow();
  while (m_ok && source.HasRow()) {
    if (m_newPage) {
      NewPage();
      if (!m_ok) break;
    }
    PrintRow();
    source.NextRow();
  }
  Finish();
  return m_ok;
}

void TablePrinter::Layout() {
  m_margins = m_source->GetMargins();
  m_lineWidth = m_margins.left + m_margins.right;
  m_columns = std::clamp(m_source->GetColumnCount(), 0, kMaxColumns);
  for (int c = 0; c < m_columns; ++c) {
    m_widths[c] = m_source->GetColumnWidth(c);
    m_lineWidth += m_widths[c] + m_gap;
  }
  if (m_columns > 0) m_lineWidth -= m_gap;
  m_printableWidth = m_dc->PrintableWidth();
  m_printableHeight = m_dc->PrintableHeight();
  // A line wider than the page in device units, or of no width at all,
  // still gets a character cell of one unit rather than none.
  m_charWidth = std::max(1, m_printableWidth / std::max(1, m_lineWidth));
  SizeFont();
}

// Shrinks the character cell until the sample text's average character fits
// it, never below one device unit.
void TablePrinter::SizeFont() {
  const std::string sample = m_source->GetSampleText();
  const int chars = CharCount(sample);
  for (;;) {
    m_lineHeight = std::max(1, static_cast<int>(m_charWidth * 2.3));
    m_font = platform::print::FontSpec{kFace, m_lineHeight, m_charWidth, 400, false};
    if (chars == 0) return;
    const int average = m_dc->TextWidth(m_font, sample) / chars;
    if (static_cast<long long>(average) * m_lineWidth < m_printableWidth || m_charWidth <= 1) return;
    --m_charWidth;
  }
}

void TablePrinter::NewPage() {
  m_newPage = false;
  m_dc->SelectFont(m_font);
  ++m_page;
  m_ok = m_dc->StartPage();
  if (!m_ok) return;
  m_pageOpen = true;
  m_y = m_margins.top * m_lineHeight;
  m_x = m_margins.left * m_charWidth;
  m_dc->TextOut(m_x, m_y, m_source->GetPageHeader(m_page));
  const int right = m_printableWidth - m_margins.right * m_charWidth;
  if (m_page > 1)
    m_dc->TextOut(right, m_y, platform::text::FormatC("%d", m_page), platform::print::TextAlign::Right);
  const int rule = m_y + m_ruleBand * m_lineHeight / 2;
  m_dc->Line(m_x, rule, right, rule);
  m_y += m_ruleBand * m_lineHeight;
}

void TablePrinter::PrintRow() {
  m_x = m_margins.left * m_charWidth;
  for (int c = 0; c < m_columns; ++c) {
    m_dc->TextOut(m_x, m_y, m_source->GetCellText(c));
    m_x += (m_widths[c] + m_gap) * m_charWidth;
  }
  m_y += m_lineHeight;
  if (m_y >= m_printableHeight - m_margins.bottom * m_lineHeight) {
    m_pageOpen = false;
    m_ok = m_dc->EndPage();
    m_newPage = true;
  }
}

// Ends the open page and the job, or drops the job after a failure. The
// end of the job counts: a document the printer could not finish is no
// success.
void TablePrinter::Finish() {
  if (m_pageOpen) {
    m_pageOpen = false;
    m_ok = m_dc->EndPage() && m_ok;
  }
  if (m_ok)
    m_ok = m_dc->EndDoc();
  else
    m_dc->AbortDoc();
  m_dc.reset();
  m_source = nullptr;
}
