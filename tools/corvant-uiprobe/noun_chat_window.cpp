// chatwnd: the chat's message window alone, with the chat view's settings,
// filled from a file (one row per line, TAB between cells; the first two
// cells, time and nick, added as plain texts as the chat view adds them,
// the others as chat texts with smileys). --dump prints the top and last shown rows,
// the column widths, and each shown row with its position and cell texts;
// a quote the window sends to its view prints "quote: TEXT".
#include <cstdio>
#include <fstream>
#include <string>

#include "chat/core/chat_messages.h"
#include "chat/core/smiley_table.h"
#include "chat/ui/chat_window_settings.h"
#include "chat/ui/smiley_text_wnd.h"
#include "data/tasks/view_messages.h"
#include "platform/qt/qt_message_loop.h"
#include "tools/corvant-uiprobe/uiprobe.h"

namespace uiprobe {
namespace {

void DumpMessages(ChatMessageWnd& window) {
  const RichListCtrl& l = window.list();
  std::printf("top=%d last=%d\n", l.topRow(), l.lastShownRow());
  std::string widths;
  for (int i = 0; i < l.columnCount(); ++i) widths += (i ? "," : "") + std::to_string(l.columnWidth(i));
  std::printf("widths=%s\n", widths.c_str());
  for (int r = l.topRow(); r <= l.lastShownRow() && r < l.rowCount(); ++r) {
    const RichListRow& row = l.row(r);
    std::printf("row %d %d %d\n", r, row.top, row.bottom);
    for (int c = 0; c < static_cast<int>(row.cells.size()); ++c)
      std::printf("  %d: %s\n", c, l.cellText(r, c).c_str());
  }
}

int RunChatWindow(Session& session) {
  const std::string rows = Option(session.args(), "--rows");
  if (rows.empty()) return UsageError("chatwnd", "--rows FILE is needed");
  std::ifstream in(rows, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "corvant-uiprobe chatwnd: cannot read %s\n", rows.c_str());
    return 1;
  }
  SmileyTable::Global().loadPictures();
  const platform::ui::WindowHandle sink =
      platform::ui::CreateWindowHandle(platform::qt::QtMessageLoop::Gui(), [](auto message, auto, auto lparam) {
        if (const std::string* text = message == chat_msg::kQuoteText ? view_msg::PayloadOf<std::string>(lparam) : nullptr)
          std::printf("quote: %s\n", text->c_str());
        return platform::ui::LRESULT{0};
      });
  auto* window = new ChatMessageWnd(nullptr, sink, nullptr);
  window->resize(session.Size(QSize(400, 200)));
  ApplyChatWindowSettings(*window);
  window->createContents();
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    window->addRow();
    int column = 0;
    for (std::size_t start = 0;; ++column) {
      const std::size_t tab = line.find('\t', start);
      // Time and nick go in as plain texts, as the chat view adds them;
      // the other cells with their smileys.
      const std::string cell = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
      column < 2 ? window->addPlainText(column, cell, 0) : window->addText(column, cell, 0);
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
  }
  window->finishRows(false);
  session.SetDumper([window](QWidget*) { DumpMessages(*window); });
  const int rc = session.Present(window);
  delete window;
  platform::ui::DestroyWindowHandle(sink);
  return rc;
}

UIPROBE_NOUN("chatwnd", "chatwnd --rows FILE [--size WxH] [--do STEP]... [--dump]", RunChatWindow);

}  // namespace
}  // namespace uiprobe
