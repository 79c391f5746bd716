#pragma once
// The print job of the bank forms: a list of template pages, each a section
// of a ".prx" file that may repeat a row block ("Subform") for a number of
// data rows; long row lists are split over several pages.
#include <functional>
#include <string>
#include <vector>

#include "account/core/print_form_layout.h"

namespace platform::print {
class PrintDevice;
}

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

  // Draws page `number` (1 for the first); false for a number outside the
  // list. The template is loaded only when the page names another one.
  bool PrintPage(platform::print::PrintDevice& dc, int number);
  // Printing begins and ends with an empty layout, so the first page
  // always loads its section.
  virtual void BeginPrinting() { m_layout.Clear(); }
  virtual void EndPrinting() { m_layout.Clear(); }
  // The whole job on a device: every page, then the document's end. The
  // abort procedure is asked after each page has ended, with the number of
  // pages done and the number to do; false from it aborts the document.
  // False when the document could not be started or was aborted.
  using AbortProc = std::function<bool(int done, int count)>;
  bool Run(platform::print::PrintDevice& dc, const AbortProc& keepGoing = {});
  // The pages from `fromPage` to `toPage` (backwards when to is lower),
  // each kept within the job's pages.
  bool Run(platform::print::PrintDevice& dc, int fromPage, int toPage, const AbortProc& keepGoing = {});
  // How many pages that Run prints.
  int PagesToRun(int fromPage, int toPage) const;
  // Of the last Run: the document could not be started (a printer or file
  // that cannot be opened: the device opens its output with the first
  // page), so nothing was printed.
  bool StartFailed() const { return m_startFailed; }

  // The document name the direct print loop runs under.
  std::string documentName = "senza nome";
  // Fonts at their size (false: 6 points larger, as on the screen).
  bool printing = true;

 protected:
  // The hooks the forms fill in.
  virtual bool IsConditionTrue(const std::string& name) { return false; }
  virtual void PrepareRow(int pageId, int row) {}
  virtual void DrawImage(const std::string& name, const FormRect& rect, platform::print::PrintDevice& dc);
  virtual void GetFieldValue(const std::string& name, std::string& value) { value = name; }
  virtual void BeginPage(int pageId) {}

  PrintFormLayout m_layout;

 private:
  // The element's text after its condition and its field value.
  void ResolveText(FormItem& item);

 private:
  std::vector<PrintJobPage> m_pages;
  bool m_startFailed = false;
};

}  // namespace account
