#pragma once
// "Velmora.ini" in the program folder: the two trading servers and the web
// proxy. It holds the proxy password as the old program stored it (plain
// text, same format), so the file is kept private to the user (mode 0600).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/proxy_settings.h"

// The main [0] and reserve [1] trading servers.
struct ServerSettings {
  std::array<std::string, 2> addresses;  // dotted
  std::array<std::uint32_t, 2> ports{};
};

// A stand-in until the dealing centre's address is configured: the local
// dealing server.
inline constexpr const char* kDefaultServerAddress = "127.0.0.1";
inline constexpr std::uint32_t kDefaultMainPort = 2001;
inline constexpr std::uint32_t kDefaultReservePort = 443;

std::string ProfileFile();  // GetAppDir + "Velmora.ini"

// Missing keys take their defaults; an "addr" that is no dotted address
// leaves the proxy's address as it was. Settings this run could not write
// (WriteProfile) are read as they were given, not as the file holds them.
void ReadProfile(ServerSettings& servers, ProxySettings& proxy);
// False when the file could not be written (the old one is kept): the
// trader is told why in a box, once for the same settings, and they hold
// for the rest of the run and wait for WriteHeldProfile. Settings the file
// already holds are not held (nothing of them is lost), and the box says
// only that the file was not written, once a run.
bool WriteProfile(const ServerSettings& servers, const ProxySettings& proxy);
// Writes the settings a failed WriteProfile holds (at the next logon,
// reconnect or close); true when none wait or they are written now. False
// with `why` (when given) in the trader's words when they still cannot be.
bool WriteHeldProfile(std::string* why = nullptr);

// The proxy the connections go through, in the trader's words, for the
// boxes that tell a connection failed: its address and port, and whether
// it came from the settings file (naming the file) or was entered in the
// connection settings this run; one that names no address or port is said
// to be unusable. Empty when no proxy is used.
std::string ProxyForTrader(const ProxySettings& proxy);

// At start-up, before the file is read: a damaged file is set aside and
// written again with what could be read, one that is no file (a FIFO, a
// link to a device) or far too long is set aside unread
// (platform::profile::RepairProfile), so no default is written under the
// damage. The text for the trader when the file was damaged, empty,
// unreadable or set aside, or names no address or port of a server (it is
// there, but the logon would go to the defaults); nullopt when it is fine
// or missing.
std::optional<std::string> RepairProfileFile();
