/*
 * Keeps the connection state that is on display and words it for the trader. The setters store
 * into three atomics and one locked string, and ShownIndicatorText reads them back and passes them
 * to IndicatorText, which works from its arguments alone. Each value is read by itself, so a text
 * built during a change can mix old and new values until the next call.
 */
#include "shell/core/connection_indicator.h"

#include <atomic>
#include <mutex>

#include "foundation/localized_text.h"
#include "platform/text/text.h"

namespace shell {
namespace {
std::atomic<bool> g_connected{false};
// Stands for "no time" so that the optional fits in one atomic.
constexpr std::time_t kNone = -1;
std::atomic<std::time_t> g_nextAttempt{kNone};
std::atomic<bool> g_listMissing{false};
// Set by whoever shows the connection, read by every paint: a lock of its
// own, held only to copy the text.
std::mutex g_refusalLock;
// Call it only with g_refusalLock held: it hands out a reference to the shared string itself.
std::string& Refusal() {
  static std::string refusal;
  return refusal;
}
}  // namespace

void SetRefusalShown(const std::string& proxyRefusal) {
  std::lock_guard lock(g_refusalLock);
  Refusal() = proxyRefusal;
}

std::string RefusalShown() {
  std::lock_guard lock(g_refusalLock);
  return Refusal();
}

// Relaxed order is enough here because no other data is published through the flag.
void SetListMissingShown(bool missing) { g_listMissing.store(missing, std::memory_order_relaxed); }
bool ListMissingShown() { return g_listMissing.load(std::memory_order_relaxed); }

void SetConnectedShown(bool connected) { g_connected.store(connected, std::memory_order_relaxed); }
bool ConnectedShown() { return g_connected.load(std::memory_order_relaxed); }

void SetNextAttemptShown(std::optional<std::time_t> at) {
  // A negative time is stored as none, so it cannot be mixed up with kNone on reading.
  g_nextAttempt.store(at && *at >= 0 ? *at : kNone, std::memory_order_relaxed);
}

std::optional<std::time_t> NextAttemptShown() {
  const std::time_t at = g_nextAttempt.load(std::memory_order_relaxed);
  return at == kNone ? std::nullopt : std::optional<std::time_t>(at);
}

std::string IndicatorText(bool connected, std::optional<std::time_t> nextAttempt, bool listMissing,
                          const std::string& proxyRefusal) {
  if (connected && listMissing)
    return LocalizedText("Есть соединение, нет списка инструментов", "Connected, no instrument list");
  if (connected) return LocalizedText("Есть соединение", "Connected   ");
  std::string text = LocalizedText("Нет соединения", "Disconnected");
  if (!proxyRefusal.empty())
    text += LocalizedText(": прокси ответил «", ": the proxy answered \"") + proxyRefusal + LocalizedText("»", "\"");
  // localtime_r fills the caller's own tm, so threads share no buffer. If it fails, the text goes
  // out without a time.
  std::tm local{};
  if (!nextAttempt || !localtime_r(&*nextAttempt, &local))
    return proxyRefusal.empty() ? LocalizedText("Нет соединения ", "Disconnected") : text;
  const std::string clock = platform::text::FormatC("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text + LocalizedText(". Следующая попытка в ", ". Next attempt at ") + clock;
}

std::string ShownIndicatorText() {
  const bool connected = ConnectedShown();
  // While connected, a leftover attempt time is not even read.
  return IndicatorText(connected, connected ? std::nullopt : NextAttemptShown(), ListMissingShown(), RefusalShown());
}

}  // namespace shell
