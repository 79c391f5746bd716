#pragma once
// The session options shared by the sub-commands that talk to a trading
// server through the program's own SessionManager (cmd_session.cpp).
#include <string>
#include <vector>

#include "tools/corvant-probe/probe.h"

#define PROBE_SESSION_OPTIONS                                                                       \
  "[--server ADDR] [--port N] --login L --password P [--mode N] [--timeout MS] [--proxy HOST:PORT " \
  "[--proxy-user U --proxy-password P]]"

namespace probe {

// The options that take a value, for Positional.
extern const std::vector<std::string> kSessionOptions;

// Connects the global session and logs it on as the options say, printing
// each step; false (with the reason printed) when it did not work.
bool LogOn(const Args& args);

}  // namespace probe
