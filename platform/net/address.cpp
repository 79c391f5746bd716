/*
 * Converts IPv4 addresses between dotted text and host-order numbers, and resolves names to such
 * numbers. A dotted text is answered without the resolver; any other non-empty name is first noted
 * as a server wait, then looked up. With a cancel check, the look-up runs on a detached thread
 * while the caller polls a state both share.
 */
#include "platform/net/address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/ui/server_waits.h"

namespace platform::net {

// The view is copied because inet_pton needs a terminating null, which a string_view does not
// promise.
std::optional<std::uint32_t> ParseAddress(std::string_view dotted) {
  // inet_pton accepts exactly four decimal parts, unlike inet_addr, which
  // also takes "1.2" or octal forms that no user means.
  const std::string text(dotted);
  in_addr addr{};
  if (inet_pton(AF_INET, text.c_str(), &addr) != 1) return std::nullopt;
  return ntohl(addr.s_addr);
}

std::string AddressText(std::uint32_t address) {
  return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.' +
         std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

namespace {

std::optional<std::uint32_t> LookUp(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type, getaddrinfo may list the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  std::optional<std::uint32_t> result;
  for (addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr) {
      result = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
      break;
    }
  }
  freeaddrinfo(found);
  return result;
}

}  // namespace

std::optional<std::uint32_t> ResolveIPv4(const std::string& name) { return ResolveIPv4(name, {}); }

std::optional<std::uint32_t> ResolveIPv4(const std::string& name, const std::function<bool()>& cancelled) {
  if (auto dotted = ParseAddress(name)) return dotted;
  if (name.empty()) return std::nullopt;
  platform::ui::NoteServerWait("a look-up of the name " + name);
  if (!cancelled) return LookUp(name);
  // Shared with the look-up's thread, which may outlive this call.
  struct Lookup {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::optional<std::uint32_t> found;
  };
  const auto lookup = std::make_shared<Lookup>();
  // The pointer and the name are captured by value, so both stay valid after a cancelled caller
  // has returned.
  std::thread([lookup, name] {
    const std::optional<std::uint32_t> found = LookUp(name);
    std::lock_guard guard(lookup->lock);
    lookup->found = found;
    lookup->done = true;
    lookup->ended.notify_all();
  }).detach();
  std::unique_lock guard(lookup->lock);
  while (!lookup->done) {
    // `cancelled` runs with the lock held, and the look-up cannot store its answer meanwhile;
    // wait_for lets go of the lock.
    if (cancelled()) return std::nullopt;
    lookup->ended.wait_for(guard, std::chrono::milliseconds(100));
  }
  return lookup->found;
}

}  // namespace platform::net
