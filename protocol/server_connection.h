#pragma once
// ServerConnection: one TCP connection to the trading server with its own
// worker thread ("Server Connection"). The thread connects without
// blocking, sends queued frames, reads the socket, cuts frames out of the
// received bytes, turns their payloads into response objects and hands each
// to whoever waits for its request id: a waiter registers an event with the
// request it sends, the connection stores the response for that event and
// sets it, and the waiter takes the response.
//
// Request ids 1 and 2 are the standing streams the server pushes (rates and
// system events). Their responses are queued in arrival order, so nothing
// pushed is lost between two takes; a one-shot response replaces an older
// untaken one for the same event.
//
// A connection is shared (std::shared_ptr): whoever drops the last
// reference stops the thread before the object goes. When the thread ends
// for any reason, every one-shot waiter is woken at once with no response,
// and a request sent afterwards wakes its waiter at once: nothing waits on a
// dead connection.
//
// A damaged reply whose header still names its request concerns that
// request alone: one that came whole but whose fields or counted records do
// not fit its payload (FrameCodec, ResponseFactory), one cut short on its
// way whose header's start came, one of an unknown mode. A frame that names
// nothing (bytes outside any frame, a compressed frame cut short, a header
// that names no request given out) may have been any waiter's reply. A
// request that changes nothing on the server (request_kinds.h) whose reply
// may so have been lost is asked again under a new id (kMaxReasks times at
// most, then its waiter is told), and takes whichever of its replies comes
// first; an order, a confirmation or a change keeps waiting for its own
// reply, its own time-out or the connection's end, since the server may
// have carried it out (a reply that came damaged and names it tells it at
// once). Such a waiter that asked to be told (WatchLosses) is told at once
// that its answer may have been lost: its event is set with a note and no
// response (TakeMaybeLost), and it stays registered, so its own reply, if
// it still comes, is stored as ever. The connection and its pushed streams
// go on. A frame of which nothing tells whether it was the server's or
// content that looked like a frame (FrameLosses::doubtful, only ever on a
// line that showed a fault) proves nothing about the waiter it names: one
// that may ask again asks again, one that watches is told its answer may be
// lost and stays registered; it is counted apart (DoubtfulFrames), as no
// damage of the line. A frame too short to hold a command was nobody's
// reply: it counts as lost and tells nobody. Each woken waiter learns why
// (TakeFailure); one whose request never went out whole before the
// connection ended learns kNotSent. Every frame lost so counts in
// LostFrames (and in the session's counts it shares, ShareLosses). Lines
// about lost replies are written in full at first, then counted, one line
// now and then saying how many more there were (LogThrottle).
//
// Request ids are the requests' numbers through a permutation keyed at
// random for each connection: nobody outside can name a waiting request,
// nor tell the next id from one.
//
// A frame cut short on its way shows itself by what follows the bytes it
// announced: after a cut, its announced end lands inside a later frame
// (FrameCodec::Decode; nothing inside a frame decides where it ends). When
// the bytes cannot tell yet, because a frame stays unfinished and fewer
// than kStallBytes of it come in kStallProbeMs (nothing at all, as a rule),
// or because a frame that holds bytes that could begin another stays
// undecided that long, the connection asks the server for a rate, once per
// stall, with no waiter and a request id nobody can foresee (drawn at
// random from ids above every request's, so that it never meets one): on a
// working line the answer comes at once and, landing inside the unfinished
// frame, shows the cut; behind a whole frame it decides that frame whole;
// on a line that only paused it comes behind the frame's rest and changes
// nothing. A frame whose bytes all came and that stays undecided for
// kStallProbeMs after its probe (a server that does not answer probes) is
// decided without it (FrameCodec::DecideHeld); an unfinished frame after
// whose probe nothing at all comes for as long tells the request it names
// that its answer may be lost, and is cut where frames from inside it hold
// (FrameCodec::DecideStalled). Each of these is due at its time, also on a
// logged-on connection that receives nothing else. A peer that goes on
// trickling a frame's bytes after the probe, still fewer than kStallBytes
// in each kStallProbeMs for two of them, is no working server: nothing
// behind that frame would come within any request's time-out, and the
// connection is closed, which tells every waiter at once. A frame on a
// line that carries nothing at all is left to the requests' own time-outs
// and to whoever watches the connection.
//
// A thread that serves the replies of many requests and both streams (the
// data manager) sleeps on one event for all of them: every connection tells
// each activity listener whenever it stores a response, tells a waiter, is
// logged on, loses a frame or closes, and says whether it was a pushed rates
// message (which such a thread may choose to gather instead of waking for
// each).
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/log_throttle.h"
#include "foundation/threads/worker_thread.h"
#include "platform/net/send_queue.h"
#include "platform/net/wake_up.h"
#include "platform/sync/event.h"
#include "protocol/client_socket.h"
#include "protocol/command.h"
#include "protocol/critical_section.h"
#include "protocol/frame_codec.h"
#include "protocol/request_failure.h"

using platform::sync::EventHandle;

class ServerConnection : public WorkerThread {
 public:
  using Ptr = std::shared_ptr<ServerConnection>;

  // The longest one step waits until the connection is logged on (a set-up
  // abandoned from another thread is seen within it); once logged on, a
  // step waits for the socket, a send or a stop without limit, or until an
  // unfinished frame's stall is due to be probed.
  static constexpr int kWaitTime = 100;
  static constexpr int kTradingReceiveSize = 1024;  // bytes of one receive
  static constexpr int kDataReceiveSize = 10240;
  static constexpr std::uint32_t kFirstRequestId = 11;
  // Requests are numbered up to here; the stall probes' ids lie above. A
  // connection that used every number stops, and the session connects anew.
  static constexpr std::uint32_t kLastRequestId = 0x7FFFFFFFu;
  // A connection's request ids are its requests' numbers 1, 2, ... passed
  // through a permutation keyed at random for each connection, so that
  // nobody outside can tell which ids a connection gives out, nor from one
  // the next (a text that names one must not make it look lost, nor answer
  // it). Ids lie from kFirstRequestId up, this many of them.
  static constexpr std::uint32_t kRequestIdBits = 30;
  static constexpr std::uint32_t kRequestIdsPerConnection = 1u << kRequestIdBits;
  // A request that changes nothing on the server whose reply may have been
  // lost is asked again under a new id, at most this many times; the
  // waiter gets whichever reply comes first. Beyond, it is told kDamaged.
  static constexpr int kMaxReasks = 2;
  // Lines about lost replies written in full before the rest are counted
  // (LogThrottle).
  static constexpr std::uint64_t kLossLinesInFull = 20;
  // A frame begun and unfinished with nothing received for this long makes
  // the connection ask the server something small (see above). Far shorter
  // than any request's time-out, far longer than a working line's gaps.
  static constexpr int kStallProbeMs = 2000;
  // Fewer bytes of an unfinished frame than this in kStallProbeMs is a
  // stall as much as none: 512 bytes a second is below any line a terminal
  // works on, and a line delivers a paused frame's rest in full segments,
  // so only a peer that sends a few bytes at a time comes this slowly.
  static constexpr std::size_t kStallBytes = 1024;
  // Pushed responses kept per stream while nobody takes them. Far more than
  // the server sends between two passes of a reader; it only bounds the
  // memory a stream can take when its reader is gone.
  static constexpr std::size_t kMaxQueuedPushes = 100000;

  // A connection to address:port (host byte order) whose thread is
  // started; the connect runs in the background (WaitConnected).
  static Ptr Create(std::uint32_t address, std::uint16_t port, int priority = 0, int waitTime = kWaitTime,
                    int receiveSize = kTradingReceiveSize);

  ~ServerConnection() override;

  void Run() override;
  void OnExit() override;
  // Asks the thread to end, wakes it and waits for it (never from the
  // connection's own thread).
  void Stop() override;

  // Waits up to `ms` for the connect's outcome. Connected only when the
  // connect succeeded and the socket does not close within a further
  // 100 ms; a failed connect returns false at once.
  virtual bool WaitConnected(int ms);

  // Gives the command its request id, frames it and queues it; `event`
  // (may be null) is set when its response arrives. A cmdRates command sent
  // without an event gets id 1 and feeds the rates stream. Returns the id,
  // or 0 when nothing was queued (the command did not serialise, or the
  // connection is closed: the event is then set at once). Deletes the
  // command when `deleteCommand`. `block` (may be null) takes the number of
  // the frame's block in the send queue (WaitWentOut).
  std::uint32_t Send(const EventHandle& event, CCommand<>* command, bool deleteCommand,
                     std::uint64_t* block = nullptr);
  // Waits up to `ms` for the block to go out whole; false when it has not
  // (the connection ended before, or the time ran out).
  bool WaitWentOut(std::uint64_t block, int ms) const { return m_sendQueue->WaitWentOut(block, ms); }
  // Takes the block back from the send queue when none of it has gone out:
  // true when it is now sure never to reach the server.
  bool Withdraw(std::uint64_t block) { return m_sendQueue->Withdraw(block); }
  // What went out on this connection, readable (and waited on) after the
  // connection is gone.
  std::shared_ptr<const platform::net::SendQueue> SendLedger() const { return m_sendQueue; }

  // Removes and returns the oldest response stored for the event (the
  // caller owns it); the event is reset once none is left. Null when none
  // is stored (the event is then left as it is).
  CCommand<>* TakeResponse(const EventHandle& event);
  // Why the event was set without a response (kClosed, kNotSent, kDamaged), once;
  // kNone when it was not.
  RequestFailure TakeFailure(const EventHandle& event);
  // A one-shot request's waiter asks to hear at once of every frame that
  // names no request and is lost while it waits (see above); true when the
  // event has a request waiting. Any thread.
  bool WatchLosses(const EventHandle& event);
  // True, once per loss told and with the event reset, when the event was
  // set only to tell that its answer may have been lost; false when a
  // response or a failure is stored for it (take those as ever) or nothing
  // was told.
  bool TakeMaybeLost(const EventHandle& event);
  // Deletes what is stored for the event and forgets the requests that
  // would set it; a late response is then deleted on arrival. The streams
  // stay registered.
  void Cancel(const EventHandle& event);

  // The pushed streams (request ids 1 and 2).
  bool WaitRates(int ms) { return m_ratesEvent->Wait(ms); }
  bool WaitSysEvents(int ms) { return m_eventsEvent->Wait(ms); }
  CCommand<>* TakeRates() { return TakeResponse(m_ratesEvent); }
  CCommand<>* TakeSysEvents() { return TakeResponse(m_eventsEvent); }
  const EventHandle& RatesEvent() const { return m_ratesEvent; }
  const EventHandle& SysEventsEvent() const { return m_eventsEvent; }

  bool IsLoggedOn() const { return m_loggedOn.load(); }
  void SetLoggedOn();

  // What a connection tells its activity listeners (see above).
  enum class Activity { kPushedRates, kOther };
  class ActivityListener {
   public:
    virtual ~ActivityListener() = default;
    // On a connection's thread or on one that sends or closes, at times
    // under the connection's lock: quick, and never calls the connection.
    virtual void OnActivity(Activity what) = 0;
  };
  // Adds a listener every connection tells of any activity; held weakly, so
  // it is forgotten once its owner lets it go. Any thread.
  static void AddActivityListener(const std::shared_ptr<ActivityListener>& listener);
  // The socket closed, the connect failed or the thread ended.
  bool IsClosed() const { return m_closed.load(); }
  // The thread runs and the socket is usable (or still connecting).
  bool IsAlive() const { return IsRunning() && !IsClosed(); }
  int GetConnectionNumber() const { return m_connectionNumber; }
  // One-shot requests still waiting for their response.
  std::size_t PendingRequests() const;
  // Frames lost or dropped as damaged on this connection so far: cut,
  // undecodable or unreadable frames and runs of bytes outside any frame.
  std::uint64_t LostFrames() const { return m_losses->lost.load(); }
  // Frames dropped because, on a line that had shown a fault, more than one
  // reading fit their bytes: not the line's damage, but each may have been
  // somebody's reply or push.
  std::uint64_t DoubtfulFrames() const { return m_losses->doubtful.load(); }
  // Replies and pushes handed on whole to a waiter or a stream (a probe's
  // answer, or a reply nobody waits for any more, is none).
  std::uint64_t RepliesHandedOn() const { return m_losses->replies.load(); }
  // The counts, shared: a session's over all its connections, or over
  // those of one slot. Beside the two of losses, the replies and pushes
  // handed on whole to whoever waits for them, which tell a line that
  // delivers from one that delivers only damage.
  struct LossCounts {
    std::atomic<std::uint64_t> lost{0};
    std::atomic<std::uint64_t> doubtful{0};
    std::atomic<std::uint64_t> replies{0};
  };
  // Counts every loss in each sink as well, those so far included.
  void ShareLosses(std::vector<std::shared_ptr<LossCounts>> sinks);
  // Whether the id is one this connection gave out to a request.
  bool GaveOut(std::uint32_t requestId) const;
  // Stall probes sent so far.
  std::uint64_t StallProbes() const { return m_stallProbes.load(); }
  // Responses stored and not taken, over every event.
  std::size_t StoredResponses() const;

 protected:
  // The fields only, for subclasses: neither connects nor starts.
  ServerConnection(int waitTime, int receiveSize);

  // Wraps a new connection so that the last holder stops its thread, and
  // starts the thread.
  template <typename T>
  static std::shared_ptr<T> Launch(T* connection, int priority) {
    std::shared_ptr<T> shared(connection, [](T* c) {
      c->Stop();
      delete c;
    });
    shared->Start(priority);
    return shared;
  }

  // Resets the per-connection state and starts the connect.
  void Connect(std::uint32_t address, std::uint16_t port);
  // Records the waiter (when `event` is not null) and queues the bytes;
  // the block's number in the send queue.
  virtual std::uint64_t RegisterRequest(std::uint32_t requestId, const EventHandle& event, std::string frame,
                                        bool repeatable, std::shared_ptr<const std::string> payload = {});
  // Bytes received, on the connection's thread without the lock (take it
  // for state other threads read).
  virtual void OnData(const std::uint8_t* bytes, std::size_t n);
  // A decoded response, on the connection's thread under the lock; takes
  // ownership.
  virtual void OnResponse(CCommand<>* command);
  // The connection has just closed (under the lock).
  virtual void OnClosed() {}
  // Queues bytes as they are, without framing (the proxy's request).
  void QueueRaw(std::string bytes);

  CriticalSection m_lock;  // queue and maps; never held while decoding

 private:
  struct Stored {
    EventHandle event;
    std::deque<std::unique_ptr<CCommand<>>> responses;
  };
  struct Waiter {
    EventHandle event;
    std::uint64_t block = 0;  // the request's frame in the send queue
    bool repeatable = true;   // may be woken by a damaged frame that names nobody
    bool watchesLosses = false;  // told of such a frame, and kept waiting
    // A request asked again waits under each of its ids: the first it was
    // given names the group, whose first reply ends them all.
    std::uint32_t group = 0;
    int reasks = 0;
    // A repeatable request's serialised payload, to be asked again.
    std::shared_ptr<const std::string> payload;
  };

  void OnReadable();
  // How long this step may wait (see kWaitTime).
  int StepWaitMs() const;
  // Asks the server something small when a frame has stalled or stays
  // undecided, and decides what an unanswered probe leaves (see above).
  void ProbeStall();
  // The front frame's pace is counted afresh from `now`: a frame begins, the
  // front frame went, or its bytes came at a working line's pace.
  void RestartPace(std::chrono::steady_clock::time_point now);
  // Under the lock: the id of the request numbered `number`, and back
  // (0 for an id none was given).
  std::uint32_t IdOf(std::uint32_t number) const;
  std::uint32_t NumberOf(std::uint32_t requestId) const;
  // Under the lock: the id of a new request, or 0 when every number was
  // used.
  std::uint32_t NextRequestId();
  // Under the lock: the payload names a reply this connection could get (a
  // push of a stream, or the reply to a request id it gave out).
  bool ExpectsReply(std::uint32_t commandId, std::uint32_t requestId) const;
  // Under the lock: acts on what the decoder dropped; true when a loss
  // named no waiter it could be told to.
  bool OnLosses(const FrameLosses& losses);
  // Under the lock: frames lost (or dropped for doubt), counted.
  void CountLost(std::uint64_t n = 1);
  void CountDoubtful(std::uint64_t n);
  void CountReply();
  // Under the lock: asks a repeatable request again under a new id, when
  // it was not asked again too often already; false when it was.
  bool Reask(std::uint32_t requestId, const char* why);
  // Under the lock: a reply that may have been lost names this request: a
  // repeatable one is asked again (or, asked too often, told kDamaged), one
  // that watches is told it may be lost and keeps waiting.
  void OnMaybeLostReply(std::uint32_t requestId, const char* why);
  // Under the lock: ends every waiter of the request's group (its reply
  // came, or it was told why none will).
  void EndGroup(std::uint32_t requestId);
  // Tells every activity listener.
  static void NotifyActivity(Activity what = Activity::kOther);
  // Marks the connection closed and wakes every one-shot waiter.
  void MarkClosed();
  // Under the lock: wakes the one-shot waiters with no response, recording
  // why: at the close every one (kNotSent for a request that never went out
  // whole), for a damaged frame that names nobody the repeatable ones (the
  // others that watch losses are told their answer may be lost).
  void WakeWaiters(RequestFailure why);
  // `what`: what became of its reply, for the log.
  void WakeWaiter(std::uint32_t requestId, RequestFailure why, const char* what);
  // Under the lock: a payload that gave no response. True when its header
  // named the request it answered (that waiter, if any, is woken); false
  // when it cannot be trusted to name one.
  bool WakeNamedWaiter(std::uint32_t requestId);
  bool IsStream(const EventHandle& event) const { return event == m_ratesEvent || event == m_eventsEvent; }
  // Under the lock: the id of one of the last stall probes sent.
  bool IsProbeId(std::uint32_t requestId) const;
  // Cuts the frames out of the received bytes and hands them on.
  void DecodeReceived();

  const int m_waitTime;
  ClientSocket m_socket;
  platform::net::WakeUp m_wake;
  std::shared_ptr<platform::net::SendQueue> m_sendQueue = std::make_shared<platform::net::SendQueue>(&m_wake);
  FrameCodec m_codec;
  CIOBufferHolder m_accumulator;

  EventHandle m_connectedEvent;
  EventHandle m_closedEvent;
  EventHandle m_outcomeEvent;  // set with either of the two above
  EventHandle m_ratesEvent;
  EventHandle m_eventsEvent;

  std::uint32_t m_requestCounter = 0;       // requests numbered so far
  std::array<std::uint32_t, 4> m_idKeys{};  // the permutation's keys, drawn at the connect
  std::atomic<bool> m_loggedOn{false};
  std::atomic<bool> m_closed{false};
  int m_connectionNumber = 0;
  std::map<std::uint32_t, Waiter> m_waiters;  // request id -> who waits
  std::map<const platform::sync::Event*, Stored> m_responses;
  std::map<const platform::sync::Event*, RequestFailure> m_failures;  // waiters woken without a response
  std::set<const platform::sync::Event*> m_maybeLost;  // waiters told their answer may be lost
  bool m_pushOverflowLogged = false;
  const std::shared_ptr<LossCounts> m_losses = std::make_shared<LossCounts>();
  std::vector<std::shared_ptr<LossCounts>> m_lossSinks;  // under the lock
  // The lines about lost replies: a hostile peer sends a loss a frame.
  LogThrottle m_lossLog{kLossLinesInFull};
  // The lines about frames that came whole but read as no response.
  LogThrottle m_unreadLog{kLossLinesInFull};
  // The connection's thread only: when bytes last came; the front frame's
  // pace (since when its bytes are counted, and how many came since); and
  // how far its stall has gone: probed (when), its probe answered by no
  // more than a trickle, or decided (FrameCodec::DecideStalled, or the
  // connection closed on a trickle).
  enum class Stall { kNone, kProbed, kTrickling, kDecided };
  std::chrono::steady_clock::time_point m_lastReceive = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point m_paceSince = m_lastReceive;
  std::size_t m_paceBytes = 0;
  Stall m_stall = Stall::kNone;
  std::chrono::steady_clock::time_point m_stallProbedAt;
  // The front frame the decoder holds undecided, since when, whether and
  // when that was probed, and whether it was then decided without the
  // probe's answer.
  std::uint64_t m_undecidedFrame = 0;
  std::chrono::steady_clock::time_point m_undecidedSince;
  bool m_undecidedProbed = false;
  std::chrono::steady_clock::time_point m_undecidedProbedAt;
  bool m_undecidedDecided = false;
  std::mt19937 m_probeRandom{std::random_device{}()};
  // The ids of the last stall probes sent (0: none), under the lock.
  std::array<std::uint32_t, 4> m_probeIds{};
  std::size_t m_nextProbeId = 0;
  std::atomic<std::uint64_t> m_stallProbes{0};
};
