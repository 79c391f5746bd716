#pragma once
// DealerLink: one client connection of the local dealing server, served by
// a thread of its own. It reads frames, hands each request to the Dealer and
// sends the replies it gets back (at once or after their delay); other
// threads queue pushes on it. Closing it is abrupt, as a killed server's.
//
// A client that stops reading cannot grow the server without bound: pushes
// it leaves unread beyond kMaxQueuedBytes drop it. A reply the client asked
// for always goes, whatever its size, while the frames waiting behind the
// one being sent stay within that bound (a small one up to kMaxUnreadBytes);
// beyond it the reply is refused with a status and the connection kept, and
// only a client that keeps asking while reading nothing is dropped.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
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

  // Bytes of pushes a client may leave unread, and of replies waiting
  // behind the frame being sent. A push when none is waiting always goes.
  static constexpr std::size_t kMaxQueuedBytes = 2u << 20;
  // Bytes waiting behind the frame being sent past which the client, still
  // asking and not reading, is dropped; replies up to this size still go
  // until then.
  static constexpr std::size_t kMaxUnreadBytes = 4 * kMaxQueuedBytes;
  static constexpr std::size_t kSmallReplyBytes = 64u << 10;

  // Queues a push (a frame nobody asked for); any thread.
  void Queue(std::string frame);
  // Queues the reply to a request, or `refusal` (the same request refused
  // with a status) when too much waits unread before it; the link's thread.
  void QueueReply(std::string frame, const std::string& refusal);
  // Queues the header and half the payload of a frame and then sends
  // nothing for `ms`: the rest of the frame, and whatever was queued
  // meanwhile, follow in order (a line stalled inside a frame); any thread.
  void QueuePaused(std::string frame, int ms, bool push = true);
  int Number() const { return m_number; }

  LinkSession Session() const;
  void SetSession(const LinkSession& session);
  void SetRatesOn();

 private:
  void Serve();
  bool ReadAvailable();  // false when the peer closed or the socket failed
  void HandleFrames();
  void SendDueReplies();
  // Hands what a pause held back to the send queue once the pause is over.
  void EndPause();
  int NextWaitMs();
  // Under m_queueLock: forgets the frames sent whole since the last call;
  // the bytes waiting behind the frame being sent; a frame into the queue;
  // the queue given up (the line to log).
  void Account();
  std::size_t BehindHead() const;
  void Enqueue(std::string frame, bool push);
  std::string Overflow(const std::string& why);

  // A reply held for its delay, with the refusal that goes instead when it
  // cannot.
  struct Delayed {
    std::string frame;
    std::string refusal;
  };
  // A frame handed to the send queue and not yet sent whole.
  struct Waiting {
    std::size_t size = 0;
    bool push = false;
  };

  Dealer& m_dealer;
  const int m_number;
  platform::net::TcpSocket m_socket;
  platform::net::WakeUp m_wake;
  platform::net::SendQueue m_queue{&m_wake};
  FrameCodec m_codec;
  CIOBufferHolder m_accumulator;
  std::multimap<std::chrono::steady_clock::time_point, Delayed> m_delayed;  // the thread's own
  std::atomic<bool> m_closeRequested{false};
  std::atomic<bool> m_overflowed{false};

  std::mutex m_queueLock;  // guards what follows and the order of the frames into m_queue
  std::deque<Waiting> m_waiting;  // oldest first
  std::size_t m_queuedBytes = 0;  // ever handed to m_queue
  std::size_t m_doneBytes = 0;    // of the frames sent whole and forgotten
  std::size_t m_pushBytes = 0;    // of the pushes in m_waiting
  // A pause inside a frame: until its end, frames wait here, the frame's
  // rest first.
  std::chrono::steady_clock::time_point m_pauseEnd;
  bool m_paused = false;
  std::deque<std::pair<std::string, bool>> m_held;  // frame, is a push
  std::atomic<bool> m_done{false};
  std::thread m_thread;

  mutable std::mutex m_lock;  // guards m_session
  LinkSession m_session;
};

}  // namespace dealer
