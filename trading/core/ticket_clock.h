#pragma once
// The clock of the order ticket: the local time of its log lines and the
// one-second timers of its countdowns. The window gives it real timers; the
// tests and the probe tick it themselves.
#include <ctime>
#include <functional>
#include <map>

namespace trading {

class TicketClock {
 public:
  virtual ~TicketClock() = default;
  // Local time now, for the "%H:%M:%S " prefix of log lines.
  virtual std::tm LocalNow() const = 0;
  // Starts a repeating one-second timer under `id`; false when that id is
  // taken (the caller tries the next one).
  virtual bool SetTimer(int id, std::function<void()> tick) = 0;
  virtual void KillTimer(int id) = 0;
};

// A clock whose seconds pass when Tick is called, at a fixed local time
// unless one is set.
class ManualTicketClock : public TicketClock {
 public:
  std::tm LocalNow() const override { return m_now; }
  bool SetTimer(int id, std::function<void()> tick) override;
  void KillTimer(int id) override { m_timers.erase(id); }

  void SetNow(const std::tm& now) { m_now = now; }
  // Ids up to `last` are refused (none granted when last >= 200).
  void RefuseIdsUpTo(int last) { m_refuseUpTo = last; }
  // One second: every running timer fires once, in id order.
  void Tick();
  int Running() const { return static_cast<int>(m_timers.size()); }

 private:
  std::tm m_now{0, 0, 12, 14, 11, 126, 0, 0, 0, 0, nullptr};  // 2026-12-14 12:00:00
  int m_refuseUpTo = 0;
  std::map<int, std::function<void()>> m_timers;
};

}  // namespace trading
