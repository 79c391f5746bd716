#pragma once
// A screen's register of numbered data streams: a chart view publishes its
// bars under a stream number (2 to 50) so that scripts on the screen's
// other charts can read them. Stream n uses slot n - 1; slot 0 stays unused.
// Scripts on workers look streams up while the GUI thread registers and
// releases them: every call takes the table's lock.
#include <array>
#include <mutex>

class Gpp_ChartView;

class StreamSlotTable {
 public:
  static constexpr int kSlots = 50;

  static bool isValid(int n) { return n >= 2 && n <= kSlots; }
  bool isFree(int n) const {
    std::lock_guard lock(m_lock);
    return isValid(n) && !m_slots[n - 1];
  }
  bool isTakenByOther(int n, const Gpp_ChartView* view) const {
    std::lock_guard lock(m_lock);
    return isValid(n) && m_slots[n - 1] && m_slots[n - 1] != view;
  }
  // False when the number is invalid or the slot is taken.
  bool registerView(int n, Gpp_ChartView* view);
  // Frees the slot when `view` holds it; false for an invalid number or a
  // slot held by another view (a chart loaded with a number another chart
  // already holds must not free that chart's stream when it goes).
  bool release(int n, const Gpp_ChartView* view);
  Gpp_ChartView* viewAt(int n) const {
    std::lock_guard lock(m_lock);
    return isValid(n) ? m_slots[n - 1] : nullptr;
  }
  // Calls `use` with the view holding stream n (or null) while no view can
  // be released: what `use` takes from the view (a shared handle) stays
  // valid after the view goes. `use` must not call back into the table.
  template <class Use>
  decltype(auto) withViewAt(int n, Use&& use) const {
    std::lock_guard lock(m_lock);
    return use(isValid(n) ? m_slots[n - 1] : nullptr);
  }

 private:
  mutable std::mutex m_lock;
  std::array<Gpp_ChartView*, kSlots> m_slots{};
};
