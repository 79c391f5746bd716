/*
 * Builds the page list of a form print job and draws it on a device. AddPage turns one template
 * section and its row count into one or more entries, each with the range of rows it shows; Run
 * walks a span of those entries between StartDoc and EndDoc, calling PrintPage for each. The
 * entries hold names and row numbers, not parsed elements. AddPage and PrintPage both load into
 * m_layout, so either may replace what the other left there.
 */
#include "account/core/print_job.h"

#include <algorithm>
#include <cstdlib>

#include <cctype>

#include "platform/print/print_device.h"
#include "platform/text/text.h"

namespace account {

namespace {

// Where the rows a page stacks stop: each row's height is bounded
// (kMaxFormMeasure), so a row's rectangle a step past this still fits an int.
constexpr long long kFarOffPage = 1'000'000'000;

}  // namespace

void PrintJob::Clear() {
  m_pages.clear();
  m_layout.Clear();
}

const PrintJobPage* PrintJob::Page(int number) const {
  if (number < 1 || number > PageCount()) return nullptr;
  return &m_pages[static_cast<std::size_t>(number - 1)];
}

bool PrintJob::AddPage(const std::string& file, const std::string& section, int pageId, int rows) {
  if (platform::text::ToCp1251(file).size() >= kPageNameLimit ||
      platform::text::ToCp1251(section).size() >= kPageNameLimit)
    return false;
  PrintJobPage page{section, file, pageId, rows, 0, 0};
  int perPage = 0;
  bool subform = false;
  // FindSubform leaves the layout's element on the Subform line, whose rectangle gives the height
  // to fill: 1500 with rows of 60 makes 25 a page. If the load or the search fails, one page with
  // an empty row range is added.
  if (rows > 0 && m_layout.Load(file, section)) {
    std::string rowSection;
    int width = 0, rowHeight = 0;
    if (m_layout.FindSubform(rowSection, width, rowHeight)) {
      subform = true;
      const FormRect& area = m_layout.Item().rect;
      perPage = rowHeight > 0 ? (area.bottom - area.top) / rowHeight : 0;
    }
  }
  if (!subform) {
    m_pages.push_back(page);
    return true;
  }
  // No room for one row (or rows of no height): every row on one page.
  if (perPage <= 0 || rows < perPage) {
    page.endRow = rows;
    m_pages.push_back(page);
    return true;
  }
  // With 25 rows at 10 a page the ranges are 0 to 10, 10 to 20 and 20 to 25, the end excluded.
  for (int first = 0; first < rows; first += perPage) {
    page.firstRow = first;
    page.endRow = std::min(first + perPage, rows);
    m_pages.push_back(page);
  }
  return true;
}

namespace {

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

void PrintJob::DrawImage(const std::string&, const FormRect& rect, platform::print::PrintDevice& dc) {
  dc.FillRect(rect.left, rect.top, rect.right, rect.bottom, 223 + 192 * 256 + 192 * 65536);
}

// The condition is settled first, so in an Edit the alternative is itself looked up as a field
// name.
void PrintJob::ResolveText(FormItem& item) {
  if (!item.condition.empty() && IsConditionTrue(item.condition)) item.text = item.alternative;
  if (item.kind == kItemEdit && !item.text.empty()) {
    std::string value;  // an unknown field prints nothing
    GetFieldValue(item.text, value);
    item.text = value;
  }
}

bool PrintJob::PrintPage(platform::print::PrintDevice& dc, int number) {
  const PrintJobPage* page = Page(number);
  if (!page) return false;
  BeginPage(page->pageId);
  // Pages split from one AddPage call name the same section and reuse the loaded layout.
  if (!SameText(m_layout.FilePath().string(), page->file) || !SameText(m_layout.SectionName(), page->section))
    m_layout.Load(page->file, page->section);
  dc.SetLoMetric(true);
  const FormRect origin = m_layout.Origin();
  for (int i = 0; i < m_layout.GetItemCount(); ++i) {
    // The line is parsed again on each page because ResolveText overwrites the element's text with
    // that page's value.
    m_layout.ParseItem(i);
    FormItem& item = m_layout.Item();
    ResolveText(item);
    if (item.kind == kItemImage) {
      DrawImage(item.text, PlaceRect(item.rect, origin), dc);
    } else if (item.kind == kItemSubform) {
      if (page->rows <= 0) continue;
      PrintFormLayout rows;
      if (!rows.Load(page->file, item.text)) continue;
      const int rowHeight = rows.Origin().bottom - rows.Origin().top;
      // The first row drawn on a page starts at the Subform's top, whatever its number. With that
      // top at 300 and rows of 60, the third row drawn starts at 420.
      FormRect at{origin.left + item.rect.left, origin.top + item.rect.top, origin.left + item.rect.right,
                  origin.top + item.rect.top + rowHeight};
      for (int row = page->firstRow; row < page->endRow; ++row) {
        PrepareRow(page->pageId, row);
        rows.SetOrigin(at);
        for (int j = 0; j < rows.GetItemCount(); ++j) {
          rows.ParseItem(j);
          ResolveText(rows.Item());
          rows.DrawItem(dc, printing);
        }
        // Rows stacked this far lie kilometres off the page: none of them shows.
        if (std::abs(static_cast<long long>(at.top) + rowHeight) > kFarOffPage) break;
        at.top += rowHeight;
        at.bottom += rowHeight;
      }
    } else {
      m_layout.DrawItem(dc, printing);
    }
  }
  dc.SetLoMetric(false);
  return true;
}

int PrintJob::PagesToRun(int fromPage, int toPage) const {
  if (PageCount() == 0) return 0;
  const int last = PageCount();
  // Both ends are clamped before the distance is taken: of 5 pages, 2 to 9 counts 4, and 3 to 1
  // counts 3.
  return std::abs(std::clamp(toPage, 1, last) - std::clamp(fromPage, 1, last)) + 1;
}

bool PrintJob::Run(platform::print::PrintDevice& dc, const AbortProc& keepGoing) {
  return Run(dc, 1, PageCount(), keepGoing);
}

bool PrintJob::Run(platform::print::PrintDevice& dc, int fromPage, int toPage, const AbortProc& keepGoing) {
  m_startFailed = false;
  const int count = PagesToRun(fromPage, toPage);
  // std::clamp needs an upper bound no lower than 1; in an empty job count is 0, so no page is
  // drawn.
  const int last = std::max(1, PageCount());
  fromPage = std::clamp(fromPage, 1, last);
  toPage = std::clamp(toPage, 1, last);
  const int step = toPage < fromPage ? -1 : 1;
  BeginPrinting();
  bool ok = dc.StartDoc(documentName);
  m_startFailed = !ok;
  for (int i = 0; ok && i < count; ++i) {
    const int page = fromPage + i * step;
    if (!dc.StartPage()) {
      ok = false;
      m_startFailed = i == 0;  // the output opens with the first page
    } else {
      // The chain stops at the first failure, so keepGoing hears only of pages drawn and ended. A
      // refusal after the last page still aborts the document.
      ok = PrintPage(dc, page) && dc.EndPage() && (!keepGoing || keepGoing(i + 1, count));
    }
  }
  if (ok) ok = dc.EndDoc();
  else dc.AbortDoc();
  EndPrinting();
  return ok;
}

}  // namespace account
