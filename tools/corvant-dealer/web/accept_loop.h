#pragma once
// The accept loop every loopback server of the dealer runs (the trading
// server, the web folders, the test CONNECT proxy): wait for a connection or
// the stop signal, hand each accepted socket over, tidy up between rounds.
// And the threads that serve one socket each, joined once they are done.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/net/tcp_socket.h"
#include "platform/net/wake_up.h"

namespace dealer {

// Runs on the caller's thread until `stop` is signalled (or polling fails):
// every accepted socket goes to `take`; `between` runs after each round,
// and at least once a second.
void AcceptUntilStopped(platform::net::Listener& listener, platform::net::WakeUp& stop,
                        const std::function<void(platform::net::TcpSocket)>& take,
                        const std::function<void()>& between);

// One thread per served socket. Start and Reap are called from one thread
// (the accept loop's, then the owner's Stop); the destructor joins them all.
class ServingThreads {
 public:
  ServingThreads() = default;
  ~ServingThreads() { Reap(true); }
  ServingThreads(const ServingThreads&) = delete;
  ServingThreads& operator=(const ServingThreads&) = delete;

  // Runs `serve` on a thread of its own; the thread counts as done when it returns.
  void Start(std::function<void()> serve);
  // Joins the finished threads, or every one when `all` (which waits for them).
  void Reap(bool all);

 private:
  struct Entry {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  std::mutex m_lock;  // guards m_entries
  std::list<std::unique_ptr<Entry>> m_entries;
};

// The accept loop of a server that serves each connection on a thread of
// its own (`serve` runs there), joining the finished ones between rounds.
void AcceptAndServe(platform::net::Listener& listener, platform::net::WakeUp& stop, ServingThreads& threads,
                    std::function<void(platform::net::TcpSocket)> serve);

}  // namespace dealer
