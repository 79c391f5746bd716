#pragma once
// What the data tasks and the latest-rate lookups need of the program's
// rate subscriptions: reference counts of the instruments whose rates
// windows and tasks need, published to the server as one list. By default
// this is the program's RateSubscriptionManager; tests install their own.
#include <memory>

class RateSubscriptions {
 public:
  virtual ~RateSubscriptions() = default;
  // `publish`: send the list to the server at once when it changed.
  virtual void Subscribe(int instrumentId, bool publish) = 0;
  virtual void Unsubscribe(int instrumentId, bool publish) = 0;
  // Sends the list to the server when it changed since the last time; the
  // program's subscriptions send it without waiting for the reply.
  virtual void Publish() = 0;
  virtual bool IsSubscribed(int instrumentId) const = 0;
};

// The installed subscriptions (any thread).
std::shared_ptr<RateSubscriptions> CurrentRateSubscriptions();
// Installs `subscriptions` (null: the program's manager again) and returns
// the previous.
std::shared_ptr<RateSubscriptions> SetRateSubscriptions(std::shared_ptr<RateSubscriptions> subscriptions);
