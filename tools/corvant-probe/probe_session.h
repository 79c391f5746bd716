#pragma once
// The session options shared by the probe's server commands (logon, query,
// rates, dm): where the server is, who logs on, and the proxy.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/corvant-probe/probe.h"

#define SESSION_OPTIONS                                                                          \
  "[--server ADDR] [--port N] --login L --password P [--mode N] [--timeout MS] [--proxy HOST:PORT " \
  "[--proxy-user U --proxy-password P]]"

namespace probe {

// Every option that takes a value, of all the server commands.
extern const std::vector<std::string> kSessionOptions;

struct SessionOptions {
  std::uint32_t address = 0;  // host order
  std::uint16_t port = 0;
  int timeoutMs = 0;
  std::string login;
  std::string password;
  std::int32_t mode = 0;
};

// The options as given, the proxy installed; false (with the reason
// printed) for a bad value.
bool ReadSessionOptions(const Args& args, SessionOptions& options);
// Connects and logs on as the options say, printing each step; false (and
// the reason printed) when it did not work.
bool LogOn(const Args& args);

}  // namespace probe
