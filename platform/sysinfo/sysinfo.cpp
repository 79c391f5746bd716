/*
 * Collects facts about the operating system, product, root file system and network adapters from
 * small text files and system calls. The file readers take their paths from a mutex-guarded
 * Sources, which must be replaced before a reader runs to have an effect on it. The adapter
 * look-up toward an address goes in steps: the route gives a local IPv4 address, that address
 * gives an interface name, and the name gives the hardware address.
 */
#include "platform/sysinfo/sysinfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform::sysinfo {
namespace {

std::mutex g_sources_mutex;
Sources g_sources;

std::string ReadSmallFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  // Reads at most 4096 bytes; anything longer is cut there. A shorter file makes read() fail, but
  // gcount() still tells how much arrived.
  std::string text(4096, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

std::string Trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t b = 0;
  while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  return s.substr(b);
}

// One KEY=value of an os-release file, unquoted.
std::string OsReleaseValue(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // rfind from position 0 tests for a prefix only, so the key NAME does not match a line
    // starting "PRETTY_NAME=".
    if (line.rfind(key + "=", 0) != 0) continue;
    std::string value = Trim(line.substr(key.size() + 1));
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

// The IPv4 address (network order) of the local end of a route toward the
// address: a datagram socket "connected" there sends nothing but picks it.
std::optional<in_addr_t> LocalAddressToward(std::uint32_t address) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(9);
  peer.sin_addr.s_addr = htonl(address);
  std::optional<in_addr_t> result;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0) {
    sockaddr_in local{};
    socklen_t len = sizeof local;
    // The socket was never bound, so the address read here is the one the kernel chose while
    // connecting.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0) result = local.sin_addr.s_addr;
  }
  ::close(fd);
  return result;
}

bool IsUsable(const MacAddress& mac) {
  for (auto b : mac)
    if (b) return true;
  return false;
}

// getifaddrs gives an interface a separate entry for each of its addresses, so the hardware
// address has to be found by name in an AF_PACKET entry.
std::optional<MacAddress> MacOfInterface(const ifaddrs* list, const char* name) {
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || std::string(a->ifa_name) != name) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    // Shorter hardware addresses would leave part of the six bytes without meaning.
    if (ll->sll_halen < 6) continue;
    MacAddress mac;
    for (int i = 0; i < 6; ++i) mac[i] = ll->sll_addr[i];
    if (IsUsable(mac)) return mac;
  }
  return std::nullopt;
}

}  // namespace

void SetSources(const Sources& sources) {
  std::lock_guard lock(g_sources_mutex);
  g_sources = sources;
}

Sources GetSources() {
  std::lock_guard lock(g_sources_mutex);
  return g_sources;
}

std::string OsCaption() {
  const std::string text = ReadSmallFile(GetSources().os_release);
  std::string caption = OsReleaseValue(text, "PRETTY_NAME");
  return caption.empty() ? OsReleaseValue(text, "NAME") : caption;
}

std::string OsVersion() {
  utsname u{};
  return ::uname(&u) == 0 ? std::string(u.release) : std::string();
}

std::string OsBuildNumber() {
  utsname u{};
  if (::uname(&u) != 0) return {};
  const std::string version = u.version;
  const auto hash = version.find('#');
  if (hash == std::string::npos) return {};
  std::string digits;
  // Stops at the first character that is no digit: "#1 SMP" gives "1", and a '#' with no digit
  // after it gives the empty text.
  for (std::size_t i = hash + 1; i < version.size() && std::isdigit(static_cast<unsigned char>(version[i])); ++i)
    digits += version[i];
  return digits;
}

std::string ProductName() { return Trim(ReadSmallFile(GetSources().product_name)); }

std::uint32_t RootVolumeSerial() {
  struct statvfs fs {};
  if (::statvfs("/", &fs) != 0) return 0;
  // Where f_fsid is wider than 32 bits, only its low 32 bits are kept.
  return static_cast<std::uint32_t>(fs.f_fsid);
}

std::optional<MacAddress> MacAddressToward(std::uint32_t address) {
  const auto local = LocalAddressToward(address);
  if (!local) return std::nullopt;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<MacAddress> mac;
  // Both sides of the comparison below are in network order. The names point into the list, so it
  // is freed only after the loop.
  for (const ifaddrs* a = list; a && !mac; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    if (reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr != *local) continue;
    mac = MacOfInterface(list, a->ifa_name);
  }
  ::freeifaddrs(list);
  return mac;
}

std::optional<MacAddress> FirstAdapterMac() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<MacAddress> mac;
  for (const ifaddrs* a = list; a && !mac; a = a->ifa_next) {
    // An adapter whose address is all zero or too short yields nullopt here, and the loop goes on
    // to the next one.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK)) continue;
    mac = MacOfInterface(list, a->ifa_name);
  }
  ::freeifaddrs(list);
  return mac;
}

}  // namespace platform::sysinfo
