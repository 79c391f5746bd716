#include "shell/core/command_line.h"

#include <gtest/gtest.h>

TEST(CommandLine, Switches) {
  struct Case {
    const char* text;
    const char* login;
    const char* password;
    int mode;
    bool several, offline, applied;
  };
  const Case cases[] = {
      {"", "", "", 0, false, false, true},
      {"-L\"bob\"", "bob", "bob", 0, false, false, true},
      {"/l\"bob\" -p\"pw\" -m\"1\"", "bob", "pw", 1, false, false, true},
      // A P without its opening quote breaks parsing off: nothing applied.
      {"-L\"a\" -Px", "", "", 0, false, false, false},
      {"-L\"a", "", "", 0, false, false, false},
      {"-L\"a\" -", "", "", 0, false, false, false},
      // An unknown letter's value is skipped.
      {"-M\"2\" -X\"q\"", "", "", 2, false, false, true},
      {"/r", "", "", 0, true, false, true},
      {"-R -f", "", "", 0, true, true, true},
      // R and F seen before a break still count.
      {"-F -Lx", "", "", 0, false, true, false},
      // Quoted values may hold blanks and switch characters.
      {"-L\"a -R b\"", "a -R b", "a -R b", 0, false, false, true},
      {"-M\"x\"", "", "", 0, false, false, true},
  };
  for (const auto& c : cases) {
    const auto cl = ParseCommandLine(c.text);
    EXPECT_EQ(cl.login, c.login) << c.text;
    EXPECT_EQ(cl.password, c.password) << c.text;
    EXPECT_EQ(cl.mode, c.mode) << c.text;
    EXPECT_EQ(cl.severalInstances, c.several) << c.text;
    EXPECT_EQ(cl.offline, c.offline) << c.text;
    EXPECT_EQ(cl.credentialsApplied, c.applied) << c.text;
  }
}

TEST(CommandLine, FromArguments) {
  EXPECT_EQ(CommandLineFromArgs({"-Lbob", "-M2", "/p\"x y\"", "file.scr", "-", "-1", "/r"}),
            "-L\"bob\" -M\"2\" /p\"x y\" /r");
  const auto cl = ParseCommandLine(CommandLineFromArgs({"-Lbob", "-M2"}));
  EXPECT_EQ(cl.login, "bob");
  EXPECT_EQ(cl.mode, 2);
  EXPECT_EQ(CommandLineFromArgs({"-L"}), "-L\"\"");
}
