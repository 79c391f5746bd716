#pragma once
// IPv4 addresses as 32-bit numbers in host byte order (a.b.c.d is
// a << 24 | b << 16 | c << 8 | d), as the settings and the connections keep
// them, and their dotted texts.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

inline constexpr std::uint32_t kLoopback = 0x7F000001;  // 127.0.0.1

// The dotted text "a.b.c.d" as a number; nullopt for anything else.
std::optional<std::uint32_t> ParseAddress(std::string_view dotted);

// "a.b.c.d".
std::string AddressText(std::uint32_t address);

// A dotted text, else the first IPv4 address the resolver gives for the name;
// nullopt when neither works. A name's look-up asks the network, so it is a
// wait for a server (platform/ui/server_waits.h).
std::optional<std::uint32_t> ResolveIPv4(const std::string& name);
// The same, but the resolver, which cannot be interrupted, asks on a thread
// of its own: the caller polls `cancelled` about every 100 ms and, once it
// says true, returns nullopt at once, leaving the look-up to end by itself.
std::optional<std::uint32_t> ResolveIPv4(const std::string& name, const std::function<bool()>& cancelled);

}  // namespace platform::net
