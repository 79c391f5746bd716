#pragma once
// Single values of the system-information classes the client reports use,
// answered from this machine (platform/sysinfo):
//   Win32_OperatingSystem: Caption, Version, ServicePackMajorVersion, BuildNumber
//   Win32_ComputerSystemProduct: Name
// Anything else is the empty text. A value that cannot be read is the empty
// text too: a query never throws.
#include <atomic>
#include <string>
#include <string_view>

struct WmiQueryTestAccess;

class WmiQuery {
 public:
  WmiQuery() = default;
  virtual ~WmiQuery() = default;

  // Process-wide set-up; succeeds once per process, later calls are false.
  bool InitSecurity();
  // Ready to answer queries.
  bool Connect();
  // The property of the first object of the class, as text.
  std::string GetProperty(std::string_view class_name, std::string_view property) const;

 private:
  // Tests reach the process-wide set-up through this (tests/support).
  friend struct WmiQueryTestAccess;
  static std::atomic<bool> s_securitySet;

  bool m_connected = false;
};
