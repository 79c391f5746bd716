#pragma once
// The session options shared by the sub-commands that talk to a trading
// server through the program's own SessionManager (probe_session.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/corvant-probe/probe.h"

#define PROBE_SESSION_OPTIONS                                                                       \
  "[--server ADDR] [--port N] --login L --password P [--mode N] [--timeout MS] [--proxy HOST:PORT " \
  "[--proxy-user U --proxy-password P]]"

namespace probe {

// The options that take a value, for Positional.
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

// Connects the global session and logs it on as the options say, printing
// each step; false (with the reason printed) when it did not work.
bool LogOn(const Args& args);

}  // namespace probe
