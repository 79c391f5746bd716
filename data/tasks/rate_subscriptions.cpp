/*
 * Holds the one subscriptions object that tasks reach through CurrentRateSubscriptions, by default
 * a forwarder to RateSubscriptionManager. SetRateSubscriptions swaps it under the same lock that
 * guards reading it.
 */
#include "data/tasks/rate_subscriptions.h"

#include "data/rate_subscription_manager.h"

#include <mutex>
#include <utility>

namespace {

class ProgramSubscriptions : public RateSubscriptions {
 public:
  // The data-manager thread never waits for the server's reply: a lost one
  // would stop every view's data for the request's whole time-out.
  void Subscribe(int id, bool publish) override {
    RateSubscriptionManager::instance().Subscribe(id, false);
    if (publish) Publish();
  }
  void Unsubscribe(int id, bool publish) override {
    RateSubscriptionManager::instance().Unsubscribe(id, false);
    if (publish) Publish();
  }
  void Publish() override { RateSubscriptionManager::instance().PublishSoon(); }
  bool IsSubscribed(int id) const override { return RateSubscriptionManager::instance().IsSubscribed(id); }
};

std::mutex g_lock;

// Call with g_lock held: the reference returned is to the shared slot itself.
std::shared_ptr<RateSubscriptions>& Slot() {
  static std::shared_ptr<RateSubscriptions> slot = std::make_shared<ProgramSubscriptions>();
  return slot;
}

}  // namespace

std::shared_ptr<RateSubscriptions> CurrentRateSubscriptions() {
  std::lock_guard lock(g_lock);
  // Returns a shared copy, so the object stays alive for the caller even if another is installed
  // meanwhile.
  return Slot();
}

std::shared_ptr<RateSubscriptions> SetRateSubscriptions(std::shared_ptr<RateSubscriptions> subscriptions) {
  if (!subscriptions) subscriptions = std::make_shared<ProgramSubscriptions>();
  std::lock_guard lock(g_lock);
  // Only the pointer changes hands; subscriptions made on the previous object are not carried
  // over.
  return std::exchange(Slot(), std::move(subscriptions));
}
