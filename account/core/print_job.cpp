#include "account/core/print_job.h"

#include "platform/text/text.h"

namespace account {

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
  for (int first = 0; first < rows; first += perPage) {
    page.firstRow = first;
    page.endRow = std::min(first + perPage, rows);
    m_pages.push_back(page);
  }
  return true;
}

}  // namespace account
