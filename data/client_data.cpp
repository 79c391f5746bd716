#include "data/client_data.h"

#include "data/cache_files.h"
#include "data/client_requests.h"
#include "platform/paths/paths.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"

UserInfoWorker::UserInfoWorker(ClientData& owner) : WorkerThread("User Info Update Failed"), m_owner(owner) {}

void UserInfoWorker::Run() {
  m_owner.FetchUserInfo();
  RequestStop();  // one step only
}

ClientData& ClientData::instance() {
  // Read by workers until the process ends, so never destroyed.
  static ClientData* data = new ClientData(SessionManager::Global(), LogonInfo::Global());
  return *data;
}

ClientData::ClientData(SessionManager& session, const LogonInfo& logon) : m_session(session), m_logon(logon) {}

ClientData::~ClientData() { m_worker.Stop(); }

// --- start-up and shut-down ---

std::filesystem::path ClientData::CacheFile() { return platform::paths::CacheFolder() / "ii.xml"; }

bool ClientData::LoadInstruments() {
  bool loaded;
  if (m_session.IsLoggedOn()) {
    // The list comes from the server and is written over the cache at the
    // close: a cache file no read would take is kept and told first.
    cache_files::SetAsideIfUnreadable(CacheFile(), cache_files::kMaxInstrumentsBytes);
    loaded = m_instruments.LoadFromServer(m_session);
    StartUserInfoWorker();
  } else {
    loaded = m_instruments.LoadXml(CacheFile());
  }
  m_instruments.ServeTickPips();
  return loaded;
}

bool ClientData::LoadServerInstruments() {
  if (!m_session.IsLoggedOn() || !m_instruments.LoadFromServer(m_session)) return false;
  m_instruments.ServeTickPips();
  return true;
}

bool ClientData::LoadCachedInstruments() {
  const bool loaded = m_instruments.LoadXml(CacheFile());
  m_instruments.ServeTickPips();
  return loaded;
}

bool ClientData::SaveInstruments() const { return m_instruments.SaveXml(CacheFile()); }

// --- user information ---

std::shared_ptr<const UserInfo> ClientData::GetUserInfo() const {
  std::lock_guard lock(m_userLock);
  return m_userInfo;
}

void ClientData::UpdateUserInfo(const std::function<void(UserInfo&)>& change) {
  std::lock_guard writer(m_userWriteLock);
  auto next = std::make_shared<UserInfo>(*GetUserInfo());
  change(*next);
  std::lock_guard lock(m_userLock);
  m_userInfo = std::move(next);
}

void ClientData::StartUserInfoWorker() { m_worker.StartOnce(0); }
void ClientData::WaitForUserInfoWorker() { m_worker.Join(); }
void ClientData::StopUserInfoWorker() { m_worker.Stop(); }

bool ClientData::FetchUserInfo() {
  // The request holds no lock: readers and other writers go on meanwhile.
  const auto table = RequestUserInfo(m_session);
  if (!table.hasRecords()) return false;
  const QueryResponse::GET_USER_INFO& row = table->front();
  UpdateUserInfo([&row](UserInfo& info) { info.CopyFromServer(row); });
  return true;
}

// --- lots and profit conversion ---

int ClientData::LotMultiplier() const { return m_logon.IsTenLotKind() ? 10 : 1; }

int ClientData::LotUnits(std::int32_t instrumentId) const {
  return LotUnits(m_instruments, instrumentId, m_logon.IsTenLotKind());
}

int ClientData::LotUnits(const InstrumentList& instruments, std::int32_t instrumentId, bool tenLotKind) {
  const auto instrument = instruments.GetById(instrumentId);
  return instrument ? (tenLotKind ? 10 : 1) * instrument->m_imm : 0;
}

double ClientData::InversePips(std::int32_t instrumentId) const {
  const auto instrument = m_instruments.GetById(instrumentId);
  return instrument && instrument->m_pips > 0 ? 1 / instrument->m_pips : 0;
}

double ClientData::PLConversionRate(std::int32_t instrumentId) const {
  const auto instrument = m_instruments.GetById(instrumentId);
  if (!instrument || instrument->m_idPL == 0) return 1;
  double bid = 0, ask = 0;
  // An ask of 0 is no rate: it would make the inverse infinite.
  if (!LatestRate(instrument->m_idPL, bid, ask) || !(ask > 0)) return 1;
  return instrument->m_shouldInvPL ? 1 / ask : ask;
}

double ClientData::LotFactor(std::int32_t instrumentId) const {
  return LotUnits(instrumentId) * PLConversionRate(instrumentId);
}

void ClientData::SetRateLookup(RateLookup lookup) {
  std::lock_guard lock(m_rateLock);
  m_rateLookup = std::move(lookup);
}

bool ClientData::LatestRate(std::int32_t instrumentId, double& bid, double& ask) const {
  RateLookup lookup;
  {
    std::lock_guard lock(m_rateLock);
    lookup = m_rateLookup;
  }
  // Called outside the lock: the data manager takes locks of its own.
  return lookup && lookup(instrumentId, bid, ask);
}
