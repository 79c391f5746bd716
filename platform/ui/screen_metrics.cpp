#include "platform/ui/screen_metrics.h"

#include <atomic>

namespace platform::ui {
namespace {
std::atomic<int> g_width{1920};
}

int PrimaryScreenWidth() { return g_width.load(std::memory_order_relaxed); }
void SetPrimaryScreenWidth(int pixels) { g_width.store(pixels, std::memory_order_relaxed); }

}  // namespace platform::ui
