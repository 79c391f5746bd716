/*
 * Keeps a count per instrument id and has a background thread write the resulting list to the
 * server. Changes go through Update, which alters the counts under m_lock and, when asked, calls
 * PublishSoon; the thread started there runs Publish, which compares the text from ListText with
 * m_lastPublished. m_lock is held only briefly, m_publishLock across a whole publication, and
 * m_writerLock while the thread object is started or joined. m_lock may be taken inside either of
 * the others, but neither of them under it.
 */
#include "data/rate_subscription_manager.h"

#include <algorithm>
#include <cstdlib>

#include "data/client_data.h"
#include "data/client_requests.h"
#include "foundation/log.h"
#include "foundation/socket_exception.h"
#include "platform/text/text.h"
#include "protocol/session_manager.h"

RateSubscriptionManager& RateSubscriptionManager::instance() {
  // Used by workers until the process ends, so never destroyed; its writer
  // is joined when the process ends, after its last write.
  static RateSubscriptionManager* manager = [] {
    auto* made = new RateSubscriptionManager(SessionManager::Global(), ClientData::instance().Instruments());
    // Exit handlers run in reverse order of registration, so this wait comes before any clean-up
    // registered while the line above ran.
    std::atexit([] { instance().WaitPublished(); });
    return made;
  }();
  return *manager;
}

RateSubscriptionManager::RateSubscriptionManager(SessionManager& session, const InstrumentList& instruments)
    : m_session(session), m_instruments(instruments) {}

RateSubscriptionManager::~RateSubscriptionManager() { WaitPublished(); }

void RateSubscriptionManager::PublishSoon() {
  std::lock_guard starting(m_writerLock);
  {
    std::lock_guard lock(m_lock);
    if (m_writing) {
      m_again = true;
      return;
    }
    m_writing = true;
  }
  // A writer that ran before has cleared m_writing as its last step.
  if (m_writer.joinable()) m_writer.join();
  // Assigning to a std::thread that is still joinable would end the program, hence the join before
  // this.
  m_writer = std::thread([this] {
    for (;;) {
      Publish();
      std::lock_guard lock(m_lock);
      // Tested and cleared under the lock that PublishSoon sets m_again under, so a request either
      // is seen here or finds m_writing false and starts a new thread.
      if (!m_again) {
        m_writing = false;
        return;
      }
      m_again = false;
    }
  });
}

void RateSubscriptionManager::WaitPublished() {
  std::lock_guard starting(m_writerLock);
  if (m_writer.joinable()) m_writer.join();
}

// An unknown id starts at 0, so releasing it first leaves -1, and one later subscription only
// brings it back to 0, still not subscribed.
void RateSubscriptionManager::Add(std::int32_t instrumentId, std::int32_t delta) { m_counts[instrumentId] += delta; }

void RateSubscriptionManager::Subscribe(std::int32_t instrumentId, bool publish) {
  Update({}, std::span(&instrumentId, 1), publish);
}

void RateSubscriptionManager::Unsubscribe(std::int32_t instrumentId, bool publish) {
  Update(std::span(&instrumentId, 1), {}, publish);
}

void RateSubscriptionManager::Update(std::span<const std::int32_t> release, std::span<const std::int32_t> add,
                                     bool publish) {
  {
    std::lock_guard lock(m_lock);
    // Both loops share one lock: an id in both lists with count 1 goes 1, 0, 1 without a reader
    // seeing the 0.
    for (const std::int32_t id : release) Add(id, -1);
    for (const std::int32_t id : add) Add(id, +1);
  }
  // Windows subscribe from the GUI thread, which never waits for the server.
  if (publish) PublishSoon();
}

bool RateSubscriptionManager::IsSubscribed(std::int32_t instrumentId) const {
  std::lock_guard lock(m_lock);
  const auto it = m_counts.find(instrumentId);
  return it != m_counts.end() && it->second > 0;
}

std::vector<std::pair<std::int32_t, std::int32_t>> RateSubscriptionManager::GetSubscriptions() const {
  std::vector<std::pair<std::int32_t, std::int32_t>> list;
  std::lock_guard lock(m_lock);
  for (const auto& [id, count] : m_counts)
    if (count > 0) list.emplace_back(id, count);
  return list;
}

std::string RateSubscriptionManager::ListText() const {
  const auto subscribed = GetSubscriptions();  // one consistent copy
  if (subscribed.empty()) return "0";
  const auto isSubscribed = [&subscribed](std::int32_t id) {
    // The search relies on the map's ascending order; the 0 is a filler that the comparison
    // ignores.
    return std::binary_search(subscribed.begin(), subscribed.end(), std::pair(id, 0),
                              [](const auto& a, const auto& b) { return a.first < b.first; });
  };
  // "All" only when every listed instrument is wanted; with no list at all
  // (offline, or the list request failed) the ids are named one by one.
  const auto listed = m_instruments.Current();
  if (!listed->instruments.empty() &&
      std::all_of(listed->instruments.begin(), listed->instruments.end(),
                  [&](const Npp_Instrument& i) { return isSubscribed(i.m_id); }))
    return {};
  std::string text;
  for (const auto& [id, count] : subscribed) {
    if (!text.empty()) text += ',';
    text += platform::text::FormatC("%d", id);
  }
  return text;
}

RateSubscriptionManager::PublishResult RateSubscriptionManager::Publish(int timeoutMs) {
  std::lock_guard publishing(m_publishLock);
  if (m_instruments.Awaited()) return PublishResult::Held;
  {
    std::lock_guard lock(m_lock);
    if (m_heldForWindows) return PublishResult::Held;
  }
  // Taken once, so that the text compared, sent and recorded is the same even if counts change
  // during the request; such a change shows as a difference at the next publication.
  const std::string text = ListText();
  if (text == LastPublished()) return PublishResult::Unchanged;
  UserProfileWriteQuery query(text);
  bool stored = false;
  try {
    const auto table = RequestTable<QueryResponse::USER_PROFILE_VALUE>(m_session, query, timeoutMs);
    stored = !table.IsNull();
  } catch (const SOCKETSERVER::CException& e) {
    Log("Rate subscription reply unreadable: " + e.GetMessage());
  }
  if (!stored) return PublishResult::Failed;
  std::lock_guard lock(m_lock);
  m_lastPublished = text;
  return PublishResult::Written;
}

void RateSubscriptionManager::HoldForWindows(bool held) {
  std::lock_guard lock(m_lock);
  // Clearing the flag publishes nothing by itself, and a publication already past its check goes
  // on.
  m_heldForWindows = held;
}

std::string RateSubscriptionManager::LastPublished() const {
  std::lock_guard lock(m_lock);
  return m_lastPublished;
}
