/*
 * Wraps a non-blocking eventfd counter: each signal adds one, and a drain reads the counter back
 * to zero, so several signals before one drain merge into a single wake-up.
 */
#include "platform/net/wake_up.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace platform::net {

WakeUp::WakeUp() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (m_fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

WakeUp::~WakeUp() {
  if (m_fd >= 0) ::close(m_fd);
}

void WakeUp::Signal() const {
  const std::uint64_t one = 1;
  // Only fails when the counter is saturated, which still leaves it signalled.
  while (::write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool WakeUp::Drain() const {
  std::uint64_t count = 0;
  ssize_t n;
  do {
    n = ::read(m_fd, &count, sizeof count);
  } while (n < 0 && errno == EINTR);
  // With nothing signalled the read fails with EAGAIN, leaving n at -1 and the answer false.
  return n == static_cast<ssize_t>(sizeof count) && count > 0;
}

}  // namespace platform::net
