#pragma once
// RateSubscriptionManager: reference counts of the instruments that windows
// and tasks need live rates for. The server pushes rates only for the
// instruments that the user-profile key "SEND_RATE_INSTRUMENT" names;
// Publish writes the current set there whenever it changed.
//
// The list text written:
//   ""      every instrument of the instrument list is subscribed (all);
//   "0"     none is;
//   "3,5"   else the subscribed ids in ascending order.
//
// Called from the user-interface and data-manager threads. The counts have
// a lock of their own that no server request is made under, so a lookup
// (IsSubscribed) never waits for a publication; publications are made one
// at a time, each writing the state of the moment it starts, so the last
// write always names the latest set.
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "protocol/session_timeouts.h"

class InstrumentList;
class SessionManager;

class RateSubscriptionManager {
 public:
  enum class PublishResult {
    Unchanged,  // the text equals the one last written: nothing sent
    Written,    // the server stored the new text
    Failed,     // refused or unanswered: the next publication tries again
    Held,       // the instrument list is awaited (InstrumentList::Awaited), or
                // the windows have not taken theirs yet (HoldForWindows): nothing sent
  };

  // The program's manager, over the program's session and instrument list.
  static RateSubscriptionManager& instance();

  RateSubscriptionManager(SessionManager& session, const InstrumentList& instruments);
  RateSubscriptionManager(const RateSubscriptionManager&) = delete;
  RateSubscriptionManager& operator=(const RateSubscriptionManager&) = delete;

  // The start-up hook; nothing to do.
  void Init() {}
  // At start-up the data thread's own tasks subscribe before any screen's
  // windows exist: what they alone need is not the trader's set, and
  // written it would stop the rates of every other session of the login
  // until the windows write theirs. Held, nothing is written; the caller
  // publishes once the windows have taken theirs.
  void HoldForWindows(bool held);

  void Subscribe(std::int32_t instrumentId, bool publish);
  // A count may fall below 0, which counts as not subscribed.
  void Unsubscribe(std::int32_t instrumentId, bool publish);
  // -1 for every id of `release`, +1 for every id of `add` (an id listed
  // twice counts twice), then one publication when asked, made by
  // PublishSoon: the caller (a window, on the GUI thread) never waits.
  void Update(std::span<const std::int32_t> release, std::span<const std::int32_t> add, bool publish);

  bool IsSubscribed(std::int32_t instrumentId) const;
  // (id, count) of every instrument with a count above 0, ascending ids.
  std::vector<std::pair<std::int32_t, std::int32_t>> GetSubscriptions() const;

  // The list text of the current counts.
  std::string ListText() const;
  // Writes the list text to the profile when it differs from the last text
  // the server stored, waiting up to `timeoutMs` (100000 ms unless given);
  // nothing while the instrument list is awaited or the windows are held
  // for (the publication after either writes).
  // A write that failed is not recorded as sent, so the next publication
  // writes the text again. Never on the GUI thread: that uses PublishSoon.
  PublishResult Publish(int timeoutMs = session_timeouts::kAccountQuery);
  // Publish on a writer thread of the manager's own, so that the caller
  // (the data-manager thread) never waits for the server: the write is sent
  // and its reply taken when it comes, or its failure. Publications asked
  // for while one is under way make one more afterwards, with the set of
  // that moment.
  void PublishSoon();
  // The text last stored by the server; "-1" before the first write, so the
  // first publication of a run always writes.
  std::string LastPublished() const;
  // Waits until no background publication is under way (tests, shut-down).
  void WaitPublished();

  ~RateSubscriptionManager();

 private:
  void Add(std::int32_t instrumentId, std::int32_t delta);  // under m_lock

  SessionManager& m_session;
  const InstrumentList& m_instruments;

  mutable std::mutex m_lock;  // the counts and the last text
  std::map<std::int32_t, std::int32_t> m_counts;  // entries are never removed
  std::string m_lastPublished = "-1";

  std::mutex m_publishLock;  // one publication at a time

  std::mutex m_writerLock;  // starting and joining the writer
  std::thread m_writer;
  bool m_writing = false;   // under m_lock: the writer runs
  bool m_again = false;     // under m_lock: publish once more when done
  bool m_heldForWindows = false;  // under m_lock
};
