#pragma once
// DealerLink: one client connection of the local dealing server, served by
// a thread of its own. It reads frames, hands each request to the Dealer and
// sends the replies it gets back (at once or after their delay); other
// threads queue pushes on it. Closing it is abrupt, as a killed server's.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/net/send_queue.h"
#include "platform/net/tcp_socket.h"
#include "platform/net/wake_up.h"
#include "protocol/frame_codec.h"
#include "protocol/io_buffer.h"

namespace dealer {

class Dealer;

// What a connection carries, known from its logon.
enum class LinkKind { None, Trading, Data };

// Who is logged on over a connection.
struct LinkSession {
  LinkKind kind = LinkKind::None;
  std::string login;        // empty before logon
  std::int32_t account = 0;
  std::int32_t access = 0;  // effective access level
  bool ratesOn = false;     // the session asked for the rates stream here
};

class DealerLink {
 public:
  DealerLink(Dealer& dealer, int number, platform::net::TcpSocket socket);
  ~DealerLink();  // Close(), Join()
  DealerLink(const DealerLink&) = delete;
  DealerLink& operator=(const DealerLink&) = delete;

  void Start();
  // Asks the thread to close the socket at once and end; any thread.
  void Close();
  void Join();
  bool Done() const { return m_done.load(); }

  // Bytes a client may leave unread in its send queue. A client that lets
  // more pile up (it stopped reading) is dropped, so that it cannot grow
  // the server without bound. A frame into an empty queue always goes.
  static constexpr std::size_t kMaxQueuedBytes = 2u << 20;

  // Queues a frame to send; any thread.
  void Queue(std::string frame);
  int Number() const { return m_number; }

  LinkSession Session() const;
  void SetSession(const LinkSession& session);
  void SetRatesOn();

 private:
  void Serve();
  bool ReadAvailable();  // false when the peer closed or the socket failed
  void HandleFrames();
  void SendDueReplies();
  int NextWaitMs() const;

  Dealer& m_dealer;
  const int m_number;
  platform::net::TcpSocket m_socket;
  platform::net::WakeUp m_wake;
  platform::net::SendQueue m_queue{&m_wake};
  FrameCodec m_codec;
  CIOBufferHolder m_accumulator;
  std::multimap<std::chrono::steady_clock::time_point, std::string> m_delayed;  // the thread's own
  std::atomic<bool> m_closeRequested{false};
  std::atomic<bool> m_overflowed{false};
  std::atomic<bool> m_done{false};
  std::thread m_thread;

  mutable std::mutex m_lock;  // guards m_session
  LinkSession m_session;
};

}  // namespace dealer
