#pragma once
// Npp_RateSubscriber<T>: the mix-in with which a table task keeps the rates
// of its table's instruments (the records' INSTRUMENT) subscribed while a
// window shows them. The owning task calls replaceTable from beforeDispatch
// and releaseTable from its destructor.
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

  // One instrument, without publishing; tasks whose records also need a
  // conversion instrument replace both.
  virtual void unsubscribe(int instrumentId) { CurrentRateSubscriptions()->Unsubscribe(instrumentId, false); }
  virtual void subscribe(int instrumentId) { CurrentRateSubscriptions()->Subscribe(instrumentId, false); }

  // Every record's instrument; the set is held afterwards (also for an
  // empty table). Nothing for no table.
  void subscribeAll(const Npp_Table<T>* table) {
    if (!table) return;
    for (const T& record : *table) subscribe(record.INSTRUMENT);
    m_subscribed = true;
  }
  // Only while the set is held and there is a table.
  void releaseAll(const Npp_Table<T>* table) {
    if (!m_subscribed || !table) return;
    for (const T& record : *table) unsubscribe(record.INSTRUMENT);
    m_subscribed = false;
  }
  // Releases the old table's set, subscribes the new one's while a window
  // is attached to the owning task, then publishes (the list goes to the
  // server only when it changed).
  void replaceTable(const Npp_Table<T>* oldTable, const Npp_Table<T>* newTable) {
    releaseAll(oldTable);
    if (!m_owner.attachedViews().empty()) subscribeAll(newTable);
    CurrentRateSubscriptions()->Publish();
  }
  void releaseTable(const Npp_Table<T>* oldTable) {
    releaseAll(oldTable);
    CurrentRateSubscriptions()->Publish();
  }

  bool holdsSubscriptions() const { return m_subscribed; }

 private:
  const SchedulerTask& m_owner;
  bool m_subscribed = false;
};
