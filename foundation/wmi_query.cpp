/*
 * Maps exact, case-sensitive class and property names to platform::sysinfo calls; an object
 * answers only after its own Connect, and does not need InitSecurity.
 */
#include "foundation/wmi_query.h"

#include "platform/sysinfo/sysinfo.h"

std::atomic<bool> WmiQuery::s_securitySet{false};

bool WmiQuery::InitSecurity() {
  bool expected = false;
  // One atomic step: of several threads calling at once, no two get true.
  return s_securitySet.compare_exchange_strong(expected, true);
}

bool WmiQuery::Connect() {
  m_connected = true;
  return true;
}

std::string WmiQuery::GetProperty(std::string_view class_name, std::string_view property) const {
  if (!m_connected) return {};
  namespace si = platform::sysinfo;
  try {
    if (class_name == "Win32_OperatingSystem") {
      if (property == "Caption") return si::OsCaption();
      if (property == "Version") return si::OsVersion();
      if (property == "ServicePackMajorVersion") return "0";  // no service packs here
      if (property == "BuildNumber") return si::OsBuildNumber();
    } else if (class_name == "Win32_ComputerSystemProduct") {
      if (property == "Name") return si::ProductName();
    }
  } catch (...) {
    // A value that cannot be read is the empty text.
  }
  // Unknown classes, unknown properties of a known class and swallowed exceptions all end here.
  return {};
}
