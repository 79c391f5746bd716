// corvant-probe: drives the real libraries from the command line for
// integration tests, benchmarks and checks from outside.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <iostream>
#include <string>

#include "foundation/log.h"

#include "platform/files/atomic_file.h"
#include "tools/corvant-probe/probe.h"

namespace probe {
namespace {
std::map<std::string, Command>& Commands() {
  static std::map<std::string, Command> commands;
  return commands;
}

// A usage line without the command's name, which some lines repeat.
std::string WithoutName(const std::string& line, const std::string& name) {
  return line.rfind(name + " ", 0) == 0 ? line.substr(name.size() + 1) : line;
}

}  // namespace

bool Register(const Command& command) {
  Commands()[command.name] = command;
  return true;
}

int Usage(const char* command) {
  const auto it = Commands().find(command);
  if (it != Commands().end()) {
    std::string usage = it->second.usage;
    std::size_t start = 0;
    while (start < usage.size()) {
      const auto nl = usage.find('\n', start);
      const auto line = WithoutName(usage.substr(start, nl == std::string::npos ? std::string::npos : nl - start), command);
      std::fprintf(stderr, "usage: corvant-probe %s %s\n", command, line.c_str());
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
  }
  return 2;
}

}  // namespace probe

int main(int argc, char** argv) {
  platform::files::FailWritesPastTheSizeLimit();
  // Standard output is the commands' result; the diagnostic log's console
  // copy goes to standard error.
  SetLogConsole(&std::cerr);
  auto& commands = probe::Commands();
  if (argc < 2 || !std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help")) {
    std::printf("corvant-probe: drives Corvant's libraries from the command line.\n\nCommands:\n");
    for (const auto& [name, command] : commands) {
      std::string usage = command.usage;
      std::size_t start = 0;
      while (start <= usage.size()) {
        const auto nl = usage.find('\n', start);
        std::printf("  %s %s\n", name.c_str(),
                    probe::WithoutName(usage.substr(start, nl == std::string::npos ? std::string::npos : nl - start), name)
                        .c_str());
        if (nl == std::string::npos) break;
        start = nl + 1;
      }
    }
    return argc < 2 ? 2 : 0;
  }
  // A command of two words ("chart box") lets several files each add a
  // form of one sub-command; it wins over the one-word command.
  auto it = commands.end();
  int first = 2;
  if (argc >= 3) {
    it = commands.find(std::string(argv[1]) + " " + argv[2]);
    if (it != commands.end()) first = 3;
  }
  if (it == commands.end()) it = commands.find(argv[1]);
  if (it == commands.end()) {
    std::fprintf(stderr, "corvant-probe: unknown command '%s' (try 'corvant-probe help')\n", argv[1]);
    return 2;
  }
  std::string error;
  const auto args = cli::CheckOptions(probe::Args(argv + first, argv + argc), it->second.usage, error);
  if (!args) {
    std::fprintf(stderr, "corvant-probe %s: %s\n", it->second.name, error.c_str());
    return probe::Usage(it->second.name);
  }
  return it->second.handler(*args);
}
