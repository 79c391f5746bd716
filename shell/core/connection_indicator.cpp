#include "shell/core/connection_indicator.h"

#include <atomic>

namespace shell {
namespace {
std::atomic<bool> g_connected{false};
}

void SetConnectedShown(bool connected) { g_connected.store(connected, std::memory_order_relaxed); }
bool ConnectedShown() { return g_connected.load(std::memory_order_relaxed); }

}  // namespace shell
