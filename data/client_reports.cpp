/*
 * Gathers facts about the machine and sends them to the server as query parameters. Each Init runs
 * the base Init, gives up without a logon, builds its texts, stores them for the getters and then
 * blocks in RequestAndDrop until a reply or the timeout. The outcome of that request is dropped,
 * so true means it was made, not that the server accepted it.
 */
#include "data/client_reports.h"

#include "data/client_requests.h"
#include "foundation/wmi_query.h"
#include "platform/sysinfo/sysinfo.h"
#include "platform/text/text.h"
#include "protocol/session_manager.h"

// --- the hardware address ---

MacAddressReport& MacAddressReport::instance() {
  // Allocated once and never deleted, so the reference stays valid through static destruction.
  static MacAddressReport* report = new MacAddressReport(SessionManager::Global());
  return *report;
}

MacAddressReport::MacAddressReport(SessionManager& session) : m_session(session) {}

std::optional<MacAddressReport::Mac> MacAddressReport::FindBestAdapter() const {
  return platform::sysinfo::MacAddressToward(m_session.GetServerAddress());
}

std::optional<MacAddressReport::Mac> MacAddressReport::FindNetBiosAdapter() const {
  return platform::sysinfo::FirstAdapterMac();
}

std::string MacAddressReport::FormatMac(const Mac& m) {
  // The 02 width keeps leading zeros: a byte of 10 becomes "0a", so the text always has 17
  // characters.
  return platform::text::FormatC("%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

bool MacAddressReport::Init(platform::ui::WindowHandle mainWindow) {
  AppService::Init(mainWindow);
  if (!m_session.IsLoggedOn()) return false;
  std::optional<Mac> mac = FindBestAdapter();
  if (!mac) mac = FindNetBiosAdapter();
  if (!mac) return false;
  // Stored before the request, so the getters give the address even when no reply comes.
  m_mac = *mac;
  m_macText = FormatMac(m_mac);
  MacAddressQuery query;
  query.AddParam(m_macText);
  RequestAndDrop(m_session, query, session_timeouts::kEnvironmentReport);
  return true;
}

// --- the system description ---

SystemInfoReport& SystemInfoReport::instance() {
  static SystemInfoReport* report = new SystemInfoReport(SessionManager::Global());
  return *report;
}

SystemInfoReport::SystemInfoReport(SessionManager& session) : m_session(session) {}

bool SystemInfoReport::Collect(std::string& os, std::string& product) {
  // Cleared first, so a failed connection cannot leave the caller's old texts in place.
  os.clear();
  product.clear();
  WmiQuery wmi;
  if (!wmi.InitSecurity() || !wmi.Connect()) return false;
  constexpr char kOs[] = "Win32_OperatingSystem";
  os = wmi.GetProperty(kOs, "Caption") + " " + wmi.GetProperty(kOs, "Version") + " ServicePack " +
       wmi.GetProperty(kOs, "ServicePackMajorVersion") + " Build " + wmi.GetProperty(kOs, "BuildNumber");
  product = wmi.GetProperty("Win32_ComputerSystemProduct", "Name");
  return true;
}

std::uint32_t SystemInfoReport::VolumeSerial() { return platform::sysinfo::RootVolumeSerial(); }

// For example, 0x0012ABCD gives "12ABCD" and 0 gives "0".
std::string SystemInfoReport::FormatSerial(std::uint32_t serial) { return platform::text::FormatC("%X", serial); }

bool SystemInfoReport::Init(platform::ui::WindowHandle mainWindow) {
  AppService::Init(mainWindow);
  if (!m_session.IsLoggedOn()) return false;
  std::string os, product;
  Collect(os, product);  // empty texts when it fails; the report goes all the same
  SystemInfoQuery query;
  query.AddParam(FormatSerial(VolumeSerial())).AddParam(os).AddParam(product);
  // The order serial, system, product is the one GetSentTexts hands out.
  m_sent = query.params();
  RequestAndDrop(m_session, query, session_timeouts::kEnvironmentReport);
  return true;
}
