#pragma once
// The session part of a reconnect: drop the connection, connect to the
// stored server again and log on with the stored credentials. The data
// manager's watchdog runs it on its own thread; the password is kept only
// in memory and never logged.
#include <cstdint>
#include <string>

class SessionManager;

struct SessionReconnector {
  std::uint32_t address = 0;  // host order, as SessionManager::SetServer takes it
  std::uint16_t port = 0;
  int timeoutMs = 30000;  // connecting and each logon exchange
  std::string login;
  std::string password;
  std::int32_t mode = 0;

  // Disconnect, connect, log on; true when logged on again.
  bool Reconnect(SessionManager& session) const;
};
