#pragma once
// Npp_RateSubscriber<T>: the mix-in with which a table task keeps the rates
// of its table's instruments (the records' INSTRUMENT) subscribed while a
// window shows them. The owning task calls replaceTable from beforeDispatch
// and releaseTable from its destructor.
#include <vector>

#include "data/npp_table.h"
#include "data/tasks/rate_subscriptions.h"
#include "data/tasks/scheduler_task.h"

template <class T>
class Npp_RateSubscriber {
 public:
  explicit Npp_RateSubscriber(const SchedulerTask& owner) : m_owner(owner) {}
  virtual ~Npp_RateSubscriber() = default;
  Npp_RateSubscriber(const Npp_RateSubscriber&) = delete;
  Npp_RateSubscriber& operator=(const Npp_RateSubscriber&) = delete;

  // The instruments whose rates a record of this instrument needs: itself;
  // tasks whose records also need a conversion instrument add it.
  virtual void ratesOf(int instrumentId, std::vector<int>& ids) const { ids.push_back(instrumentId); }

  // Every record's instruments, without publishing; the set is held
  // afterwards (also for an empty table). Nothing for no table.
  void subscribeAll(const Npp_Table<T>* table) {
    if (!table) return;
    for (const T& record : *table) ratesOf(record.INSTRUMENT, m_held);
    for (const int id : m_held) CurrentRateSubscriptions()->Subscribe(id, false);
    m_subscribed = true;
  }
  // The set held, as it was subscribed: what a record needs may have
  // changed since (an instrument list that came later names conversions).
  void releaseAll() {
    for (const int id : m_held) CurrentRateSubscriptions()->Unsubscribe(id, false);
    m_held.clear();
    m_subscribed = false;
  }
  // Releases the set held, subscribes the new table's while a window is
  // attached to the owning task, then publishes (the list goes to the
  // server only when it changed).
  void replaceTable(const Npp_Table<T>* newTable) {
    releaseAll();
    if (!m_owner.attachedViews().empty()) subscribeAll(newTable);
    CurrentRateSubscriptions()->Publish();
  }
  void releaseTable() {
    releaseAll();
    CurrentRateSubscriptions()->Publish();
  }

  bool holdsSubscriptions() const { return m_subscribed; }

 private:
  const SchedulerTask& m_owner;
  bool m_subscribed = false;
  std::vector<int> m_held;  // one entry per subscription made
};
