#pragma once
// The print job of the bank forms: a list of template pages, each a section
// of a ".prx" file that may repeat a row block ("Subform") for a number of
// data rows; long row lists are split over several pages.
#include <string>
#include <vector>

#include "account/core/print_form_layout.h"

namespace account {

struct PrintJobPage {
  std::string section;
  std::string file;
  int pageId = 0;    // the caller's value, handed to its hooks
  int rows = 0;      // data rows of the page's subform (0: none)
  int firstRow = 0;  // first row drawn on this page
  int endRow = 0;    // one past the last row drawn on this page
};

// Names of this many windows-1251 bytes or more do not fit a page entry.
inline constexpr std::size_t kPageNameLimit = 64;

class PrintJob {
 public:
  virtual ~PrintJob() = default;

  void Clear();
  // Appends the page, split over as many pages as its rows need. False,
  // with nothing added, for a section name or file of 64 bytes or more.
  bool AddPage(const std::string& file, const std::string& section, int pageId, int rows);
  const std::vector<PrintJobPage>& Pages() const { return m_pages; }
  int PageCount() const { return static_cast<int>(m_pages.size()); }
  // The entry of a page (1 for the first); null outside the list.
  const PrintJobPage* Page(int number) const;

  // The document name the direct print loop runs under.
  std::string documentName = "senza nome";

 protected:
  PrintFormLayout m_layout;

 private:
  std::vector<PrintJobPage> m_pages;
};

}  // namespace account
