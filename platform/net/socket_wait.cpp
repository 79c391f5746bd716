#include "platform/net/socket_wait.h"

#include <poll.h>

#include <cerrno>

namespace platform::net {
namespace {

int PollMs(std::chrono::milliseconds timeout) {
  if (timeout.count() < 0) return 0;
  return timeout.count() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(timeout.count());
}

}  // namespace

unsigned WaitSocket(const TcpSocket& socket, bool want_write, const WakeUp* wake,
                    std::chrono::milliseconds timeout) {
  pollfd fds[2] = {};
  nfds_t count = 0;
  if (socket.IsOpen()) {
    fds[count].fd = socket.Descriptor();
    fds[count].events = static_cast<short>(POLLIN | POLLRDHUP | (want_write ? POLLOUT : 0));
    ++count;
  }
  const nfds_t wake_index = count;
  if (wake) {
    fds[count].fd = wake->Descriptor();
    fds[count].events = POLLIN;
    ++count;
  }
  if (::poll(fds, count, PollMs(timeout)) <= 0) return 0;  // time-out or EINTR
  unsigned events = 0;
  if (socket.IsOpen()) {
    const short r = fds[0].revents;
    // A hang-up still leaves the last bytes to read: report it as readable so
    // that the reader takes them before it sees the close.
    if (r & (POLLIN | POLLRDHUP | POLLHUP)) events |= kReadable;
    if (r & POLLOUT) events |= kWritable;
    if (r & (POLLERR | POLLNVAL)) events |= kFailed;
  }
  if (wake && (fds[wake_index].revents & POLLIN)) events |= kWoken;
  return events;
}

bool WaitWakeUp(const WakeUp& wake, std::chrono::milliseconds timeout) {
  pollfd p{wake.Descriptor(), POLLIN, 0};
  return ::poll(&p, 1, PollMs(timeout)) > 0 && (p.revents & POLLIN);
}

}  // namespace platform::net
