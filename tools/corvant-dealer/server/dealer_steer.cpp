/*
 * Turns bytes from a file, FIFO or standard input into lines for Dealer::Steer. OpenSteering
 * yields the descriptor, and SteerFrom blocks on it and on the stop signal together, then closes
 * it unless it is standard input.
 */
#include "tools/corvant-dealer/server/dealer_steer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/corvant-dealer/server/dealer.h"

namespace dealer {

int OpenSteering(const std::string& path, std::string& error) {
  if (path == "-") return STDIN_FILENO;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = path + ": " + std::strerror(errno);
    return -1;
  }
  // A FIFO opened for writing too never reads as ended when a writer goes,
  // and its open does not wait for the first one.
  const int flags = S_ISFIFO(info.st_mode) ? O_RDWR | O_NONBLOCK : O_RDONLY;
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) error = path + ": " + std::strerror(errno);
  return fd;
}

void SteerFrom(Dealer& dealer, int fd, const platform::net::WakeUp& stop) {
  std::string pending;
  const auto apply = [&](const std::string& line) {
    std::string error;
    dealer.Steer(line, error);  // a refusal is logged
  };
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop.Descriptor(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Tested before the input, so a stop wins when both are ready.
    if (fds[1].revents) break;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // The FIFO is non-blocking: an empty one gives EAGAIN, which means wait again, not end.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    // A read can end inside a line: "ab\ncd" applies "ab" and keeps "cd" for the next read.
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
      apply(pending.substr(0, end));
  }
  // A last line needs no newline.
  if (!pending.empty()) apply(pending);
  if (fd != STDIN_FILENO) ::close(fd);
}

}  // namespace dealer
