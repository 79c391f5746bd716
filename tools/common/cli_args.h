#pragma once
// Argument helpers of the command-line harnesses: "--name value" (or
// "--name=value") options, flags and the plain arguments between them.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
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

namespace detail {

inline bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

// Calls `at(end)` with the place just past each whole-word mention of `name`
// in `usage`, until it returns true; whether it did.
template <class At>
bool AnyMention(const std::string& usage, const std::string& name, At at) {
  for (std::size_t p = usage.find(name); p != std::string::npos; p = usage.find(name, p + 1)) {
    const std::size_t end = p + name.size();
    if ((p == 0 || !IsNameChar(usage[p - 1])) && (end == usage.size() || !IsNameChar(usage[end])) && at(end))
      return true;
  }
  return false;
}

}  // namespace detail

// Whether `usage` names the option `name` ("--name").
inline bool Names(const std::string& usage, const std::string& name) {
  return detail::AnyMention(usage, name, [](std::size_t) { return true; });
}

// Whether `usage` shows the option `name` with a value: somewhere one blank
// and a placeholder follow it. A placeholder starts with a capital, a
// digit, a quote or "..." ("--for MS", "--pips 0.0001", "--add 'X'"), or is
// a choice or a shape in small letters ("--side buy|sell", "--popup
// pick:N", "--instruments ii.xml"); a word of the usage's prose ("--dump
// prints the rows") is none, nor is a bracket, another option or a colon.
inline bool TakesValue(const std::string& usage, const std::string& name) {
  return detail::AnyMention(usage, name, [&](std::size_t end) {
    if (end + 1 >= usage.size() || usage[end] != ' ') return false;
    const std::size_t stop = usage.find_first_of(" ])\n", end + 1);
    const std::string word = usage.substr(end + 1, stop == std::string::npos ? std::string::npos : stop - end - 1);
    if (word.empty()) return false;
    const unsigned char first = static_cast<unsigned char>(word[0]);
    if (std::isupper(first) || std::isdigit(first) || std::string_view("\"'<.\\").find(word[0]) != std::string_view::npos)
      return true;
    if (!std::islower(first)) return false;
    const std::size_t dot = word.find('.');
    return word.find_first_of("|:=,") != std::string::npos ||
           (dot != std::string::npos && dot + 1 < word.size() && std::isalnum(static_cast<unsigned char>(word[dot + 1])));
  });
}

// The arguments as the commands read them: "--name=value" becomes "--name"
// and "value", so that either way of giving an option's value is
// understood; the word after an option that takes a value is kept as its
// value, whatever it looks like. nullopt, with `error` saying why, for an
// option `usage` (the command's usage text, every form of it) does not
// name, or a value given with '=' to one that takes none: a harness
// refuses those instead of running as if they had not been given.
inline std::optional<Args> CheckOptions(const Args& args, const std::string& usage, std::string& error) {
  Args out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::string name = OptionName(arg);
    if (name.empty()) {
      out.push_back(arg);
      continue;
    }
    if (!Names(usage, name)) {
      error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
    const bool valued = TakesValue(usage, name);
    out.push_back(name);
    if (name.size() < arg.size()) {
      if (!valued) {
        error = "the option '" + name + "' takes no value ('" + arg + "')";
        return std::nullopt;
      }
      out.push_back(arg.substr(name.size() + 1));
    } else if (valued && i + 1 < args.size()) {
      out.push_back(args[++i]);
    }
  }
  return out;
}

}  // namespace cli
