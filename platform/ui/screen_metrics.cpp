/*
 * Keeps the screen's width and height in two independent atomics, so other threads can read them
 * without a lock, though not as a matched pair.
 */
#include "platform/ui/screen_metrics.h"

#include <atomic>

namespace platform::ui {
namespace {
std::atomic<int> g_width{1920};
std::atomic<int> g_height{1080};
}

int PrimaryScreenWidth() { return g_width.load(std::memory_order_relaxed); }
void SetPrimaryScreenWidth(int pixels) { g_width.store(pixels, std::memory_order_relaxed); }
int PrimaryScreenHeight() { return g_height.load(std::memory_order_relaxed); }
void SetPrimaryScreenHeight(int pixels) { g_height.store(pixels, std::memory_order_relaxed); }

}  // namespace platform::ui
