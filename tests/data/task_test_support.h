#pragma once
// What the tests of the concrete data tasks share: rate subscriptions that
// only count, the client's instruments for the length of a test, replies
// handed straight to a task as if the server had sent them, a sound player
// that records, and the login of the table caches.
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "data/account_cache_folder.h"
#include "data/client_data.h"
#include "data/npp_table.h"
#include "data/record_writer.h"
#include "data/tasks/rate_subscriptions.h"
#include "platform/sound/play_sound.h"

namespace datatest {

// Counts per instrument, and the publications.
class CountingSubscriptions : public RateSubscriptions {
 public:
  void Subscribe(int id, bool) override { Change(id, +1); }
  void Unsubscribe(int id, bool) override { Change(id, -1); }
  void Publish() override { ++publishes; }
  bool IsSubscribed(int id) const override {
    std::lock_guard lock(m_lock);
    const auto it = counts.find(id);
    return it != counts.end() && it->second > 0;
  }
  void Change(int id, int by) {
    std::lock_guard lock(m_lock);
    counts[id] += by;
  }
  int Count(int id) const {
    std::lock_guard lock(m_lock);
    const auto it = counts.find(id);
    return it == counts.end() ? 0 : it->second;
  }
  std::map<int, int> counts;
  int publishes = 0;

 private:
  mutable std::mutex m_lock;
};

class ScopedSubscriptions {
 public:
  explicit ScopedSubscriptions(std::shared_ptr<RateSubscriptions> s) : m_previous(SetRateSubscriptions(std::move(s))) {}
  ~ScopedSubscriptions() { SetRateSubscriptions(m_previous); }
  ScopedSubscriptions(const ScopedSubscriptions&) = delete;
  ScopedSubscriptions& operator=(const ScopedSubscriptions&) = delete;

 private:
  std::shared_ptr<RateSubscriptions> m_previous;
};

inline Npp_Instrument Instrument(int id, double pips, int imm, int idPL = 0, bool invert = false, double margin = 0) {
  Npp_Instrument i(id);
  i.m_pips = pips;
  i.m_imm = imm;
  i.m_idPL = idPL;
  i.m_shouldInvPL = invert;
  i.m_margin = margin;
  return i;
}

inline QueryResponse::TICK Tick(int id, double bid, double ask) {
  QueryResponse::TICK t;
  t.InstrumentId = id;
  t.Bid = bid;
  t.Ask = ask;
  return t;
}

// The client's instrument list for the life of the object.
class ScopedInstruments {
 public:
  explicit ScopedInstruments(std::vector<Npp_Instrument> instruments) {
    ClientData::instance().Instruments().Replace(std::move(instruments));
  }
  ~ScopedInstruments() { ClientData::instance().Instruments().Clear(); }
  ScopedInstruments(const ScopedInstruments&) = delete;
  ScopedInstruments& operator=(const ScopedInstruments&) = delete;
};

// The table caches' login for the life of the object.
class ScopedCacheLogin {
 public:
  explicit ScopedCacheLogin(const std::string& login) : m_previous(CacheLogin()) { SetCacheLogin(login); }
  ~ScopedCacheLogin() { SetCacheLogin(m_previous); }
  ScopedCacheLogin(const ScopedCacheLogin&) = delete;
  ScopedCacheLogin& operator=(const ScopedCacheLogin&) = delete;

 private:
  std::string m_previous;
};

// Records what PlaySound was asked to play.
class ScopedPlayer {
 public:
  ScopedPlayer()
      : m_state(std::make_shared<State>()),
        m_previous(platform::sound::SetPlayer([state = m_state](const std::string& file, unsigned flags) {
          std::lock_guard lock(state->lock);
          state->played.emplace_back(file, flags);
        })) {}
  ~ScopedPlayer() { platform::sound::SetPlayer(m_previous); }
  ScopedPlayer(const ScopedPlayer&) = delete;
  ScopedPlayer& operator=(const ScopedPlayer&) = delete;

  std::vector<std::pair<std::string, unsigned>> Played() const {
    std::lock_guard lock(m_state->lock);
    return m_state->played;
  }

 private:
  struct State {
    mutable std::mutex lock;
    std::vector<std::pair<std::string, unsigned>> played;
  };
  std::shared_ptr<State> m_state;
  platform::sound::Player m_previous;
};

// The table as the server's reply to the task's query, taken by the task as
// if the connection had stored it for it.
template <class Task, class T>
bool Deliver(Task& task, const Npp_Table<T>& table) {
  return task.dispatchReply(MakeQueryReply(table, 11));
}

// A reply refused with that status.
template <class Task>
bool DeliverRefusal(Task& task, std::int32_t status) {
  auto* reply = new CCommand<ctResponse, cmdTransparent>();
  reply->SetStatus(status);
  return task.dispatchReply(reply);
}

template <class T>
Npp_Table<T> TableOf(std::initializer_list<T> records) {
  Npp_Table<T> table;
  for (const T& record : records) table.pushBack(record);
  return table;
}

}  // namespace datatest
