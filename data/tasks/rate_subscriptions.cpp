#include "data/tasks/rate_subscriptions.h"

#include <mutex>
#include <utility>

namespace {

class NoSubscriptions : public RateSubscriptions {
 public:
  void Subscribe(int, bool) override {}
  void Unsubscribe(int, bool) override {}
  void Publish() override {}
  bool IsSubscribed(int) const override { return true; }
};

std::mutex g_lock;

std::shared_ptr<RateSubscriptions>& Slot() {
  static std::shared_ptr<RateSubscriptions> slot = std::make_shared<NoSubscriptions>();
  return slot;
}

}  // namespace

std::shared_ptr<RateSubscriptions> CurrentRateSubscriptions() {
  std::lock_guard lock(g_lock);
  return Slot();
}

std::shared_ptr<RateSubscriptions> SetRateSubscriptions(std::shared_ptr<RateSubscriptions> subscriptions) {
  if (!subscriptions) subscriptions = std::make_shared<NoSubscriptions>();
  std::lock_guard lock(g_lock);
  return std::exchange(Slot(), std::move(subscriptions));
}
