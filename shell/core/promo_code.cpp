/*
 * Builds the suffix from the registry before taking g_lock and swaps it in under the lock, so
 * registry access does not hold up PromoSuffix.
 */
#include "shell/core/promo_code.h"

#include <mutex>

#include "platform/registry/registry.h"

namespace {

std::mutex g_lock;
std::string g_suffix = "|";

}  // namespace

void LoadPromoCode() {
  std::string suffix = "|";
  platform::registry::RegistryKey key("FxHvC_Reg");
  if (key.Open())
    if (auto code = key.ReadString("PromoCode", 100)) suffix += *code;
  std::lock_guard lock(g_lock);
  g_suffix = std::move(suffix);
}

std::string PromoSuffix() {
  std::lock_guard lock(g_lock);
  return g_suffix;
}
