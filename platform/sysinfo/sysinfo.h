#pragma once
// What the client environment reports say about this machine, read from the
// places Linux keeps it. Every function answers; a value that cannot be read
// is the empty text (or nullopt / 0), never an exception.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::sysinfo {

using MacAddress = std::array<std::uint8_t, 6>;

// The operating system's name as the os-release file gives it (PRETTY_NAME,
// else NAME), e.g. "Debian GNU/Linux 12 (bookworm)".
std::string OsCaption();
// The kernel release, e.g. "6.1.0-18-amd64".
std::string OsVersion();
// The kernel's build number: the digits after '#' in its version text.
std::string OsBuildNumber();
// The machine's product name from its DMI data.
std::string ProductName();
// A 32-bit serial number of the file system holding the root folder.
std::uint32_t RootVolumeSerial();

// The hardware address of the adapter through which this machine reaches
// the IPv4 address (host byte order); nullopt when there is no route or the
// adapter has no hardware address.
std::optional<MacAddress> MacAddressToward(std::uint32_t address);
// The hardware address of the first adapter that has one (loopback and
// all-zero addresses skipped).
std::optional<MacAddress> FirstAdapterMac();

// Where the readers look (tests point them at a folder of fixture files).
struct Sources {
  std::filesystem::path os_release = "/etc/os-release";
  std::filesystem::path product_name = "/sys/class/dmi/id/product_name";
};
void SetSources(const Sources& sources);
Sources GetSources();

}  // namespace platform::sysinfo
