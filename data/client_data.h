#pragma once
// What the program knows about the logged-in client: the instruments and the
// client's registration data, with the lot-size and profit-conversion helpers
// derived from the instruments.
//
// Both are published as immutable snapshots: readers on any thread take the
// whole current state (InstrumentList::Current, GetUserInfo) and keep it as
// long as they like; writers build a new state and publish it at once.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "data/instrument_list.h"
#include "data/user_info.h"
#include "foundation/threads/worker_thread.h"

class ClientData;
class LogonInfo;
class SessionManager;

// Fetches the user information once, in the background, and ends.
class UserInfoWorker : public WorkerThread {
 public:
  explicit UserInfoWorker(ClientData& owner);
  void Run() override;

 private:
  ClientData& m_owner;
};

class ClientData {
 public:
  // The program's client data, over the program's session and logon record.
  static ClientData& instance();

  ClientData(SessionManager& session, const LogonInfo& logon);
  // Stops the user-information worker. Its request waits without a time
  // limit, so the session is disconnected first (that ends the wait).
  ~ClientData();
  ClientData(const ClientData&) = delete;
  ClientData& operator=(const ClientData&) = delete;

  InstrumentList& Instruments() { return m_instruments; }
  const InstrumentList& Instruments() const { return m_instruments; }

  // --- start-up and shut-down ---
  // Logged on: the server's list (waiting without a time limit), then the
  // user-information worker starts. Offline: the cache file; the user
  // information stays as it is. Either way the list then gives the rates
  // readers their pip sizes. False when the server gave no list (the list
  // keeps what it had) or the cache file gave none.
  bool LoadInstruments();
  // The server's list only, when logged on (asked again after a start that
  // got none); false when none came and the list keeps what it had.
  bool LoadServerInstruments();
  // The cache file's list, logged on or not: what an online start takes
  // when the server gave no list. False when the file gave none.
  bool LoadCachedInstruments();
  // The list into the cache file; nothing at all for an empty list (an
  // online start whose request failed keeps the previous file). False when
  // the file could not be written.
  bool SaveInstruments() const;
  // "ii.xml" in the program's cache folder.
  static std::filesystem::path CacheFile();

  // --- user information ---
  std::shared_ptr<const UserInfo> GetUserInfo() const;
  // Changes fields of the current state and publishes the result; changes
  // from several threads are applied one after another, none is lost.
  void UpdateUserInfo(const std::function<void(UserInfo&)>& change);
  // Starts the worker (nothing when it runs already).
  void StartUserInfoWorker();
  // Waits until the worker has ended by itself after its one request.
  void WaitForUserInfoWorker();
  // Asks the worker to end and waits for it.
  void StopUserInfoWorker();
  // What the worker does: asks the server (no time limit) and takes the
  // first row's fields. False, with the fields unchanged, when no table or
  // an empty one came back (also for a reply whose rows cannot be read,
  // which is taken as damaged).
  bool FetchUserInfo();

  // --- lots and profit conversion ---
  // 10 for the account kinds that count lots tenfold, else 1.
  int LotMultiplier() const;
  // Units per lot of the instrument for this account; 0 for an unknown id.
  int LotUnits(std::int32_t instrumentId) const;
  // The same rule for any instrument list and account kind (the harness
  // loads its own list).
  static int LotUnits(const InstrumentList& instruments, std::int32_t instrumentId, bool tenLotKind);
  // 1 / pips; 0 for an unknown id or one without a pip size.
  double InversePips(std::int32_t instrumentId) const;
  // The rate that converts the instrument's profit: 1 without a conversion
  // instrument or without a known rate of it; else that instrument's ask,
  // or 1 / ask for an inverted conversion.
  double PLConversionRate(std::int32_t instrumentId) const;
  // LotUnits * PLConversionRate.
  double LotFactor(std::int32_t instrumentId) const;

  // The latest bid and ask of an instrument; false when no rate is known.
  // The data manager installs its rate look-up here when it starts; until
  // then no rate is known.
  using RateLookup = std::function<bool(std::int32_t instrumentId, double& bid, double& ask)>;
  void SetRateLookup(RateLookup lookup);

 private:
  bool LatestRate(std::int32_t instrumentId, double& bid, double& ask) const;

  SessionManager& m_session;
  const LogonInfo& m_logon;
  InstrumentList m_instruments;

  std::mutex m_userWriteLock;     // one writer at a time builds the next state
  mutable std::mutex m_userLock;  // guards the pointer, not the state
  std::shared_ptr<const UserInfo> m_userInfo = std::make_shared<UserInfo>();

  mutable std::mutex m_rateLock;
  RateLookup m_rateLookup;

  UserInfoWorker m_worker{*this};  // last: stopped before the rest goes
};
