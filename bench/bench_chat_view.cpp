// The chat's message window and view offscreen:
//   ChatAppend1000        1 000 rows (time, nick, twelve words of which
//                         about one in ten a smiley) added, laid out and
//                         placed at the end, as a delivery of a room does;
//   ChatAnimationTick     one 10 ms timer tick of a 1000 x 600 window
//                         showing 40 rows with 10 smileys, with the repaint
//                         it causes (anchor: ChatFullRepaint, the same
//                         window drawn again whole);
//   ChatViewMessages1000  the chat view's handling of a delivery of 1 000
//                         message records;
//   ChatHugeMessage       one message of 2 MiB of one-letter words (what a
//                         hostile server may send) added, laid out and
//                         placed: one row lays out its first bytes only, so
//                         this stays far below a second;
//   ChatViewLongRows2000  a delivery of a full room (2 000 records) whose
//                         every message is 64 KiB of one-letter words.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <string>
#include <vector>

#include "chat/core/smiley_table.h"
#include "chat/ui/chat_view.h"
#include "chat/ui/chat_window_settings.h"
#include "chat/ui/smiley_text_wnd.h"
#include "data/npp_table.h"

namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "corvant-bench-chat-view";
  static char* argv[] = {name, nullptr};
  if (!qApp) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
    SmileyTable::Global().loadPictures();
  }
}

// Twelve words, about one in ten a smiley code.
std::string Message(int i) {
  static const char* kWords[] = {"eur", "usd", "buy", "sell", "trend", "level", "stop", "profit", "today", "market"};
  static const char* kCodes[] = {":-)", "]:->", "*PROFIT*", ":-(", "@}-->--"};
  std::string text;
  for (int w = 0; w < 12; ++w) {
    if (w) text += ' ';
    text += (i * 12 + w) % 10 == 3 ? kCodes[(i + w) % 5] : kWords[(i + w) % 10];
  }
  return text;
}

void Fill(ChatMessageWnd& window, int rows) {
  window.clearRows();
  for (int i = 0; i < rows; ++i) {
    window.addRow();
    window.addPlainText(0, "10:00:00", 0xC0C0C0);
    window.addPlainText(1, "trader" + std::to_string(i % 7) + ":", 0x800000);
    window.addText(2, Message(i), 0x800000);
  }
  window.finishRows(false);
}

std::unique_ptr<ChatMessageWnd> MakeWindow(int width, int height) {
  EnsureApp();
  auto window = std::make_unique<ChatMessageWnd>(nullptr, platform::ui::kNoWindow, nullptr);
  window->resize(width, height);
  ApplyChatWindowSettings(*window);
  window->createContents();
  window->show();
  return window;
}

void ChatAppend1000(benchmark::State& state) {
  auto window = MakeWindow(1000, 600);
  for (auto _ : state) Fill(*window, 1000);
}
BENCHMARK(ChatAppend1000)->Unit(benchmark::kMillisecond);

// 40 rows, 10 of them with one smiley each.
std::unique_ptr<ChatMessageWnd> AnimatedWindow() {
  auto window = MakeWindow(1000, 600);
  window->clearRows();
  for (int i = 0; i < 40; ++i) {
    window->addRow();
    window->addPlainText(0, "10:00:00", 0xC0C0C0);
    window->addPlainText(1, "trader:", 0x800000);
    window->addText(2, std::string("some words of a message") + (i % 4 == 0 ? " ]:-> " : " ") + "and more", 0x800000);
  }
  window->finishRows(true);
  window->viewport()->repaint();
  return window;
}

void ChatAnimationTick(benchmark::State& state) {
  auto window = AnimatedWindow();
  for (auto _ : state) {
    window->onTimer();
    window->viewport()->repaint();
  }
}
BENCHMARK(ChatAnimationTick)->Unit(benchmark::kMicrosecond);

void ChatFullRepaint(benchmark::State& state) {
  auto window = AnimatedWindow();
  for (auto _ : state) {
    window->relayout();
    window->viewport()->repaint();
  }
}
BENCHMARK(ChatFullRepaint)->Unit(benchmark::kMicrosecond);

// The chat view's handling of one delivery of the table, again and again.
void Deliveries(benchmark::State& state, const Npp_Table<QueryResponse::CHAT_MESSAGE>& table) {
  EnsureApp();
  CChatView view;
  view.resize(1000, 600);
  view.OnInitialUpdate();
  view.show();
  for (auto _ : state) view.OnChatMessages(table);
}

void ChatViewMessages1000(benchmark::State& state) {
  Npp_Table<QueryResponse::CHAT_MESSAGE> table;
  for (int i = 0; i < 1000; ++i) {
    QueryResponse::CHAT_MESSAGE m;
    m.b = i + 1;
    m.nick = "trader" + std::to_string(i % 7);
    m.message = Message(i);
    m.kind = i % 50 == 0 ? 1 : 0;
    m.colour = 0x800000;
    table.pushBack(m);
  }
  Deliveries(state, table);
}
BENCHMARK(ChatViewMessages1000)->Unit(benchmark::kMillisecond);

std::string OneLetterWords(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 2);
  while (text.size() < bytes) text += "a ";
  return text;
}

void ChatHugeMessage(benchmark::State& state) {
  auto window = MakeWindow(1000, 600);
  const std::string huge = OneLetterWords(2u << 20);
  for (auto _ : state) {
    window->clearRows();
    window->addRow();
    window->addPlainText(0, "10:00:00", 0xC0C0C0);
    window->addPlainText(1, "trader:", 0x800000);
    window->addText(2, huge, 0x800000);
    window->finishRows(false);
  }
}
BENCHMARK(ChatHugeMessage)->Unit(benchmark::kMillisecond);

void ChatViewLongRows2000(benchmark::State& state) {
  Npp_Table<QueryResponse::CHAT_MESSAGE> table;
  const std::string text = OneLetterWords(64u << 10);
  for (int i = 0; i < 2000; ++i) {
    QueryResponse::CHAT_MESSAGE m;
    m.b = i + 1;
    m.nick = "trader";
    m.message = text;
    table.pushBack(m);
  }
  Deliveries(state, table);
}
BENCHMARK(ChatViewLongRows2000)->Unit(benchmark::kMillisecond);

}  // namespace
