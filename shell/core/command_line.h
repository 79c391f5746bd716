#pragma once
// The program's command line: switches "-X" or "/X" in either case. R
// allows several copies, F starts offline, L, M and P take a value in
// double quotes right after the letter (login, mode number, password).
#include <string>
#include <string_view>
#include <vector>

struct CommandLine {
  bool severalInstances = false;  // R
  bool offline = false;           // F
  // False when a switch's value was broken off: the credentials below are
  // then not applied (they stay empty and 0), while R and F seen before the
  // break still count.
  bool credentialsApplied = false;
  std::string login;
  std::string password;  // the login when no P switch gave one
  int mode = 0;
};

CommandLine ParseCommandLine(std::string_view text);

// The command line text from the arguments left after the GUI toolkit took
// its own: arguments starting with '-' or '/' and a letter, separated by a
// blank; an L, M or P value whose quotes the shell removed is quoted again
// ("-Lbob" -> "-L\"bob\"").
std::string CommandLineFromArgs(const std::vector<std::string>& args);
