#pragma once
// The two reports the terminal sends right after a successful start: the
// network adapter's hardware address (query 3003) and a description of the
// operating system and the computer with the system volume's serial number
// (query 3005). Each is sent only when the session is logged on, waits up
// to 10000 ms and ignores the answer; nothing about them stops start-up.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/app_service.h"

class SessionManager;

class MacAddressReport : public AppService {
 public:
  using Mac = std::array<std::uint8_t, 6>;

  static MacAddressReport& instance();
  explicit MacAddressReport(SessionManager& session);

  // Finds the address and sends it. False when not logged on or no adapter
  // address was found (nothing is sent then).
  bool Init(platform::ui::WindowHandle mainWindow) override;

  // The adapter through which the trading server is reached.
  virtual std::optional<Mac> FindBestAdapter() const;
  // The fallback: the first adapter that has an address.
  virtual std::optional<Mac> FindNetBiosAdapter() const;

  // "00-1a-2b-3c-4d-5e": lower-case hexadecimal bytes joined by '-'.
  static std::string FormatMac(const Mac& mac);

  // The address found and its text, empty until Init found one.
  const Mac& GetMac() const { return m_mac; }
  const std::string& GetMacText() const { return m_macText; }

 protected:
  SessionManager& m_session;

 private:
  Mac m_mac{};
  std::string m_macText;
};

class SystemInfoReport : public AppService {
 public:
  static SystemInfoReport& instance();
  explicit SystemInfoReport(SessionManager& session);

  // Collects and sends; false when not logged on. Sent also when the system
  // texts could not be read (they are then empty).
  bool Init(platform::ui::WindowHandle mainWindow) override;

  // The operating-system text ("<caption> <version> ServicePack <n> Build
  // <n>") and the product name. False, both left empty, when the system
  // information cannot be reached.
  static bool Collect(std::string& os, std::string& product);
  // The system volume's serial number; 0 when it cannot be read.
  static std::uint32_t VolumeSerial();
  // "%X": upper-case hexadecimal without leading zeros.
  static std::string FormatSerial(std::uint32_t serial);

  // The three texts of the last report sent (serial, system, product), for
  // diagnostics; empty before.
  const std::vector<std::string>& GetSentTexts() const { return m_sent; }

 private:
  SessionManager& m_session;
  std::vector<std::string> m_sent;
};
