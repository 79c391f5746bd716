#pragma once
// A wake-up for a thread waiting on its sockets: any thread may Signal it,
// and a wait that includes it returns at once (WaitSocket reports kWoken).
// It stays signalled until the waiting thread drains it, so a signal given
// before the wait began is not lost. Over an eventfd.
namespace platform::net {

class WakeUp {
 public:
  WakeUp();  // throws std::system_error when the descriptor cannot be made
  ~WakeUp();
  WakeUp(const WakeUp&) = delete;
  WakeUp& operator=(const WakeUp&) = delete;

  void Signal() const;
  // Clears the signal; true when it was set.
  bool Drain() const;
  int Descriptor() const { return m_fd; }

 private:
  int m_fd = -1;
};

}  // namespace platform::net
