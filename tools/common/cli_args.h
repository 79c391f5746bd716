#pragma once
// Argument helpers of the command-line harnesses: "--name value" options,
// flags and the plain arguments between them.
#include <algorithm>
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

}  // namespace cli
