// The strategy definition file and loading a strategy's signals from it.
#include <gtest/gtest.h>

#include <fstream>

#include "script/el_library_file.h"
#include "script/el_parser.h"
#include "script/el_script_library.h"
#include "strategy/strategy_definition.h"
#include "strategy/trading_strategy.h"
#include "tests/support/test_support.h"

using namespace script;

namespace {

class ScriptsFolder {
 public:
  ScriptsFolder() : m_previous(EL_ScriptsFolder()) { EL_SetScriptsFolder(m_dir.path()); }
  ~ScriptsFolder() { EL_SetScriptsFolder(m_previous); }
  const std::filesystem::path& path() const { return m_dir.path(); }
  void Signal(const std::string& name, const std::string& source) {
    EL_VedeRedovavuParser parser(name, source, EL_ModeSignal);
    auto root = parser.Parse();
    EL_SignalInfo info;
    info.text = name + " notes";
    EL_SaveSignalFile(m_dir.path() / (name + ".stl"), root.get(), info, &source);
  }

 private:
  testsupport::TempDir m_dir;
  std::filesystem::path m_previous;
};

TEST(StrategyDefinition, FileBytesAndReadingBack) {
  ScriptsFolder folder;
  StrategyDefinition definition;
  definition.notes = "abc";
  definition.signals = {"S1", "S2"};
  definition.Write(folder.path() / "MyStrategy.qvs");
  const std::string expected("QVCS\x40\0\0\0" "\0\0\0\0" "\3\0\0\0abc" "\2\0\0\0" "\2\0\0\0S1" "\2\0\0\0S2"
                             "\0\0\0\0\0\0\0\0",
                             43);
  EXPECT_EQ(testsupport::ReadFile(folder.path() / "MyStrategy.qvs"), expected);

  StrategyDefinition read;
  ASSERT_TRUE(read.Load("MYSTRATEGY"));  // names match in any case
  EXPECT_EQ(read.notes, "abc");
  EXPECT_EQ(read.signals, (std::vector<std::string>{"S1", "S2"}));
  EXPECT_FALSE(read.Load("Other"));

  // Cut short: damaged, no definition.
  const std::string bytes = testsupport::ReadFile(folder.path() / "MyStrategy.qvs");
  std::ofstream(folder.path() / "Cut.qvs", std::ios::binary) << bytes.substr(0, 20);
  EXPECT_FALSE(read.Load("Cut"));
}

TEST(StrategyDefinition, LoadSignalsInOrder) {
  ScriptsFolder folder;
  folder.Signal("S1", "Inputs: Len(10); If Close > Close[Len] Then Buy Next Bar at Market;");
  folder.Signal("S2", "Input: K(2); If Close < Close[K] Then ExitLong Next Bar at Market;");
  StrategyDefinition definition;
  definition.signals = {"S2", "S1"};
  definition.Write(folder.path() / "lower.qvs");

  TradingStrategy strategy("lower");
  ASSERT_TRUE(strategy.LoadSignals());
  ASSERT_EQ(strategy.Signals().size(), 2u);
  EXPECT_EQ(strategy.Signals()[0]->Name(), "S2");
  EXPECT_EQ(strategy.Signals()[0]->settings.text, "S2 notes");
  EXPECT_EQ(strategy.Signals()[1]->InputTexts().at("LEN"), "10");
  EXPECT_EQ(strategy.Name(), "LOWER");

  // A definition naming a missing signal does not load.
  definition.signals = {"S1", "GONE"};
  definition.Write(folder.path() / "broken.qvs");
  TradingStrategy broken("broken");
  EXPECT_FALSE(broken.LoadSignals());
  TradingStrategy none("none");
  EXPECT_FALSE(none.LoadSignals());
}

// A strategy runs a handful of signals: a file that names more than the
// bound is damaged, refused before its names are read.
TEST(StrategyDefinition, AFileNamingTooManySignalsIsRefused) {
  ScriptsFolder folder;
  folder.Signal("S1", "If Close > Close[1] Then Buy Next Bar at Market;");
  StrategyDefinition definition;
  definition.signals.assign(kMaxStrategySignals, "S1");
  definition.Write(folder.path() / "full.qvs");
  StrategyDefinition read;
  EXPECT_TRUE(read.Load("full"));
  EXPECT_EQ(read.signals.size(), kMaxStrategySignals);

  for (const std::size_t count : {kMaxStrategySignals + 1, std::size_t{100000}}) {
    definition.signals.assign(count, "S1");
    definition.Write(folder.path() / "over.qvs");
    EXPECT_FALSE(read.Load("over")) << count;
    TradingStrategy strategy("over");
    EXPECT_FALSE(strategy.LoadSignals()) << count;
    EXPECT_TRUE(strategy.Signals().empty());
  }
}

}  // namespace
