#include "tools/corvant-dealer/web/accept_loop.h"

#include <poll.h>

#include <cerrno>

namespace dealer {

void AcceptUntilStopped(platform::net::Listener& listener, platform::net::WakeUp& stop,
                        const std::function<void(platform::net::TcpSocket)>& take,
                        const std::function<void()>& between) {
  for (;;) {
    pollfd fds[2] = {{listener.Descriptor(), POLLIN, 0}, {stop.Descriptor(), POLLIN, 0}};
    if (::poll(fds, 2, 1000) < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) break;
    while (auto socket = listener.Accept()) take(std::move(*socket));
    if (between) between();
  }
}

void ServingThreads::Start(std::function<void()> serve) {
  auto entry = std::make_unique<Entry>();
  Entry* raw = entry.get();
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.push_back(std::move(entry));
  }
  raw->thread = std::thread([raw, serve = std::move(serve)] {
    serve();
    raw->done = true;
  });
}

void ServingThreads::Reap(bool all) {
  std::list<std::unique_ptr<Entry>> finished;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
      // A thread is joined only once it has been handed its object.
      if (all || (*it)->done) {
        finished.push_back(std::move(*it));
        it = m_entries.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& e : finished)
    if (e->thread.joinable()) e->thread.join();
}

void AcceptAndServe(platform::net::Listener& listener, platform::net::WakeUp& stop, ServingThreads& threads,
                    std::function<void(platform::net::TcpSocket)> serve) {
  AcceptUntilStopped(
      listener, stop,
      [&threads, &serve](platform::net::TcpSocket socket) {
        // The thread's function is copyable: the socket rides in a shared holder.
        // Each thread holds its own copy of `serve`: it may outlive this loop.
        threads.Start([serve, s = std::make_shared<platform::net::TcpSocket>(std::move(socket))] {
          serve(std::move(*s));
        });
      },
      [&threads] { threads.Reap(false); });
}

}  // namespace dealer
