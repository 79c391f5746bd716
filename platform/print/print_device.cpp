/*
 * Keeps one print dialog handler for the whole process behind a mutex and forwards the printer
 * questions to it. Current copies the shared pointer under the lock and the dialog runs after the
 * lock is released, so a handler replaced meanwhile lives until its call returns.
 */
#include "platform/print/print_device.h"

#include <mutex>

namespace platform::print {
namespace {

class HeadlessPrintDialog : public PrintDialogHandler {
 public:
  std::unique_ptr<PrintDevice> ChoosePrinter() override { return nullptr; }
};

struct Installed {
  std::mutex lock;
  std::shared_ptr<PrintDialogHandler> handler = std::make_shared<HeadlessPrintDialog>();
};

Installed& Handler() {
  static Installed installed;
  return installed;
}

std::shared_ptr<PrintDialogHandler> Current() {
  std::lock_guard guard(Handler().lock);
  return Handler().handler;
}

}  // namespace

std::unique_ptr<PrintDevice> ChoosePrinter() { return Current()->ChoosePrinter(); }

std::unique_ptr<PrintDevice> ChoosePrinterForPages(PageRange& range) {
  // A range that ends before it starts shrinks to its first page: 3 to 1 becomes 3 to 3.
  if (range.maxPage < range.minPage) range.maxPage = range.minPage;
  range.fromPage = range.minPage;
  range.toPage = range.maxPage;
  return Current()->ChoosePrinterForPages(range);
}

std::shared_ptr<PrintDialogHandler> SetPrintDialogHandler(std::shared_ptr<PrintDialogHandler> handler) {
  std::lock_guard guard(Handler().lock);
  auto previous = Handler().handler;
  Handler().handler = handler ? std::move(handler) : std::make_shared<HeadlessPrintDialog>();
  return previous;
}

}  // namespace platform::print
