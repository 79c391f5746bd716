/*
 * Holds stateless checks on password text, and starts high-low reloads that share one process-wide
 * flight, through which the wait finds them.
 */
#include "trading/core/small_dialog_rules.h"

#include "data/daily_hilo_cache.h"
#include "foundation/localized_text.h"
#include "platform/text/text.h"
#include "trading/core/one_shot_worker.h"

namespace trading {

namespace {

WorkerFlight& Reloads() {
  // Set up once, on first use; being a reference, it runs no destructor at exit.
  static WorkerFlight& flight = WorkerFlight::Make();
  return flight;
}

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
  // The loop has no step of its own: DecodeUtf8 moves pos on.
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = platform::text::DecodeUtf8(utf8, pos);
    if (cp == 0xFFFD || platform::text::UnicodeToCp1251(cp) < 0) return false;
  }
  return true;
}

void WipeText(std::string& text) {
  // Volatile keeps the compiler from dropping these writes as dead; they precede clear(), after
  // which size() would be 0.
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
  text.clear();
}

void ReloadDailyHighLowInBackground(DailyHiLoCache& cache) {
  // The worker holds the cache by reference, so it must outlive the reload.
  RunOneShot("Daily HiLo", [&cache] { cache.Reload(); }, &Reloads());
}

bool WaitForHighLowReloads(int timeoutMs) { return Reloads().WaitForAll(timeoutMs); }

}  // namespace trading
