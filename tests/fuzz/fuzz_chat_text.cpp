// Fuzz target of the chat's texts: the message rows the server sends (query
// 2003) as the chat window shows them, and a typed message as the input line
// cleans it, both cut into text and smiley pictures by the smiley window's
// content.
//
// Input: the first byte chooses the entry (bit 0). Rows: the second byte
// is the row count, the rest the record block. Text: the rest is a
// windows-1251 text, one message per line.
//
// Beyond "no crash, no read out of bounds, no allocation sized by an
// unchecked count" it checks that every picture stands for a smiley code,
// that a cleaned message holds no '<', and that the rows lay out and draw.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "chat/core/chat_text.h"
#include "chat/core/smiley_table.h"
#include "chat/core/smiley_text_content.h"
#include "data/npp_table.h"
#include "data/records_chat.h"
#include "foundation/socket_exception.h"
#include "platform/gdi/recording_dc.h"
#include "protocol/response_commands.h"
#include "platform/text/text.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

constexpr const char* kTarget = "fuzz_chat_text";

struct Window {
  platform::gdi::RecordingDc dc{400, 300};
  SmileyTextContent content{nullptr, 0xFFFFFF, 0xFFD0D0};
  Window() {
    static const bool pictures = [] {
      SmileyTable::Global().loadPictures();
      return true;
    }();
    (void)pictures;
    content.createContents(dc);
    for (const int width : {60, 100, 240}) content.list().addColumn(width);
  }
  // Every run of every cell; pictures must be smiley codes.
  void CheckRuns() {
    RichListCtrl& list = content.list();
    for (int r = 0; r < list.rowCount(); ++r)
      for (const auto& cell : list.row(r).cells)
        for (const auto& run : cell->runs)
          if (run->picture())
            fuzzsupport::Check(chat::IsSmileyCode(run->text), kTarget, "a picture stands for a smiley code",
                               run->text);
    list.resize(dc, 400, 300);
    list.render();
    for (int i = 0; i < 3; ++i) content.tick();
  }
};

// The rows as the chat window shows them.
void Rows(std::uint32_t count, const std::uint8_t* data, std::size_t size) {
  CCommand<ctResponse, cmdTransparent> reply;
  reply.SetRecords(count, data, static_cast<std::uint32_t>(size));
  std::unique_ptr<Npp_Table<QueryResponse::CHAT_MESSAGE>> rows;
  try {
    rows = std::make_unique<Npp_Table<QueryResponse::CHAT_MESSAGE>>(reply);
  } catch (const SOCKETSERVER::CException&) {
    return;
  }
  Window window;
  for (const QueryResponse::CHAT_MESSAGE& m : *rows) {
    window.content.addRow();
    window.content.addPlainText(0, m.time.Format("%H:%M:%S"), 0xC0C0C0);
    switch (m.kind) {
      case 1:
      case 2: window.content.addText(2, m.nick, m.colour); break;
      case 3: window.content.addText(2, m.nick + " into room: " + m.message, m.colour); break;
      default:
        window.content.addPlainText(1, m.nick + ":", m.colour);
        window.content.addText(2, m.message, m.colour);
    }
  }
  window.CheckRuns();
}

// A typed message, cleaned for sending and shown as the chat shows it.
void Typed(std::string_view bytes) {
  chat::EnsureSmileyCodes();
  const std::string text = platform::text::FromCp1251(bytes);
  Window window;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string cleaned = chat::CleanMessage(text.substr(start, end - start));
    fuzzsupport::Check(cleaned.find('<') == std::string::npos, kTarget, "a cleaned message holds no '<'", cleaned);
    window.content.addRow();
    window.content.addText(2, cleaned, 0);
    start = end + 1;
  }
  window.CheckRuns();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  if (data[0] & 1) Typed(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  else Rows(data[1], data + 2, size - 2);
  return 0;
}
