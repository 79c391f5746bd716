#include "trading/core/small_dialog_rules.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "data/daily_hilo_cache.h"
#include "foundation/localized_text.h"
#include "foundation/threads/worker_thread.h"
#include "platform/text/text.h"

namespace trading {

namespace {

// Reloads in flight. Never destroyed: a detached worker may still signal
// while the process ends.
struct Reloads {
  std::mutex lock;
  std::condition_variable done;
  int count = 0;
};
Reloads& InFlight() {
  static Reloads* reloads = new Reloads;
  return *reloads;
}

class HighLowReload : public WorkerThread {
 public:
  explicit HighLowReload(DailyHiLoCache& cache) : WorkerThread("Daily HiLo"), m_cache(cache) {
    std::lock_guard<std::mutex> guard(InFlight().lock);
    ++InFlight().count;
  }
  ~HighLowReload() override {
    std::lock_guard<std::mutex> guard(InFlight().lock);
    --InFlight().count;
    InFlight().done.notify_all();
  }
  void Run() override { m_cache.Reload(); }
  void OnExit() override { delete this; }

 private:
  DailyHiLoCache& m_cache;
};

}  // namespace

std::optional<std::string> AccessPasswordsMismatch(const std::string& view, const std::string& viewConfirm,
                                                   const std::string& trading, const std::string& tradingConfirm) {
  if (view != viewConfirm)
    return LocalizedText("Пароль инвестора не совпадает с подтверждением", "Please enter again view only password");
  if (trading != tradingConfirm)
    return LocalizedText("Пароль трейдера не совпадает с подтверждением", "Please enter again trading password");
  return std::nullopt;
}

bool FitsWindows1251(const std::string& utf8) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = platform::text::DecodeUtf8(utf8, pos);
    if (cp == 0xFFFD || platform::text::UnicodeToCp1251(cp) < 0) return false;
  }
  return true;
}

void WipeText(std::string& text) {
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
  text.clear();
}

void ReloadDailyHighLowInBackground(DailyHiLoCache& cache) {
  auto* worker = new HighLowReload(cache);  // deletes itself when its thread ends
  worker->StartOnce();
}

bool WaitForHighLowReloads(int timeoutMs) {
  std::unique_lock<std::mutex> guard(InFlight().lock);
  return InFlight().done.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [] { return InFlight().count == 0; });
}

}  // namespace trading
