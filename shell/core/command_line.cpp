/*
 * Turns program arguments into one text and reads the switches out of it. CommandLineFromArgs puts
 * back the quotes that ParseCommandLine demands. The parser walks left to right and sets R and F
 * at once, but keeps login, password and mode in locals until it reaches the end, so an early
 * return leaves the credentials unset.
 */
#include "shell/core/command_line.h"

#include "platform/text/text.h"

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

CommandLine ParseCommandLine(std::string_view text) {
  CommandLine out;
  std::string login, password;
  int mode = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '-' && text[i] != '/') {
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return out;  // a switch without its letter
    const char c = Upper(text[i + 1]);
    if (c == 'R') {
      out.severalInstances = true;
      i += 2;
      continue;
    }
    if (c == 'F') {
      out.offline = true;
      i += 2;
      continue;
    }
    // The quote must follow the letter directly: -L "bob" with a blank between ends the parse
    // here.
    if (i + 2 >= text.size() || text[i + 2] != '"') return out;
    const std::size_t close = text.find('"', i + 3);
    if (close == std::string_view::npos) return out;
    const std::string_view value = text.substr(i + 3, close - (i + 3));
    switch (c) {
      case 'L': login = value; break;
      case 'M': mode = static_cast<int>(platform::text::AtoI(value)); break;
      case 'P': password = value; break;
      default: break;  // an unknown letter's value is skipped
    }
    // Going on after the closing quote keeps a '-' inside a value from starting a switch.
    i = close + 1;
  }
  // Done after the loop, so P and L may come in either order.
  if (password.empty()) password = login;
  out.login = std::move(login);
  out.password = std::move(password);
  out.mode = mode;
  out.credentialsApplied = true;
  return out;
}

std::string CommandLineFromArgs(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& arg : args) {
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/') || !IsLetter(arg[1])) continue;
    std::string piece = arg;
    const char c = Upper(arg[1]);
    if ((c == 'L' || c == 'M' || c == 'P') && (arg.size() == 2 || arg[2] != '"'))
      piece = arg.substr(0, 2) + '"' + arg.substr(2) + '"';
    if (!text.empty()) text += ' ';
    text += piece;
  }
  return text;
}
