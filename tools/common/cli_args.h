#pragma once
// Argument helpers of the command-line harnesses: "--name value" options,
// flags and the plain arguments between them.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace cli {

using Args = std::vector<std::string>;

inline bool HasFlag(const Args& args, const std::string& flag) {
  return std::find(args.begin(), args.end(), flag) != args.end();
}

inline std::string Option(const Args& args, const std::string& name, const std::string& fallback = {}) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == name) return args[i + 1];
  return fallback;
}

// Exits with status 2 and a message naming `program` when the value is no whole number.
inline long long IntOption(const Args& args, const std::string& name, long long fallback, const char* program) {
  const std::string v = Option(args, name);
  if (v.empty()) return fallback;
  char* end = nullptr;
  const long long n = std::strtoll(v.c_str(), &end, 10);
  if (!end || *end) {
    std::fprintf(stderr, "%s: %s wants a whole number, not '%s'\n", program, name.c_str(), v.c_str());
    std::exit(2);
  }
  return n;
}

// The arguments that are neither options nor their values (options taking a
// value must be named in `valued`).
inline Args Positional(const Args& args, const std::vector<std::string>& valued = {}) {
  Args out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (std::find(valued.begin(), valued.end(), args[i]) != valued.end()) {
      ++i;
      continue;
    }
    if (args[i].rfind("--", 0) == 0) continue;
    out.push_back(args[i]);
  }
  return out;
}

// The name of an option argument: "--name" of "--name" or "--name=value";
// empty for an argument that is no option.
inline std::string OptionName(const std::string& arg) {
  if (arg.size() < 3 || arg.compare(0, 2, "--") != 0 || !std::isalnum(static_cast<unsigned char>(arg[2]))) return {};
  return arg.substr(0, arg.find('='));
}

// The first option among `args` that `usage` (the command's usage text,
// every form of it) does not name, or empty when it names every one. A
// harness refuses an option it does not know instead of running as if it
// had not been given.
inline std::string UnknownOption(const Args& args, const std::string& usage) {
  auto isNameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; };
  for (const std::string& arg : args) {
    const std::string name = OptionName(arg);
    if (name.empty()) continue;
    bool named = false;
    for (std::size_t at = usage.find(name); at != std::string::npos && !named; at = usage.find(name, at + 1)) {
      const std::size_t end = at + name.size();
      named = (at == 0 || !isNameChar(usage[at - 1])) && (end == usage.size() || !isNameChar(usage[end]));
    }
    if (!named) return arg;
  }
  return {};
}

}  // namespace cli
