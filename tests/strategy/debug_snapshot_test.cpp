// What the debugger's lists show of a script's variables: every kind its
// value, and a value that cannot be read the reason, never an empty cell.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "script/el_context.h"
#include "script/el_parser.h"
#include "script/el_script.h"
#include "script/el_variables.h"
#include "strategy/debug_snapshot.h"
#include "tests/support/test_support.h"

namespace {

using namespace script;

// A variable whose value text cannot be made: it throws what it is given.
template <typename Thrown>
class Unreadable : public ELang_NumericVar {
 public:
  Unreadable(std::string_view name, Thrown thrown) : ELang_NumericVar(name, nullptr), m_thrown(std::move(thrown)) {}
  std::string FormatValue(EL_RunState&, int) override { throw m_thrown; }

 private:
  Thrown m_thrown;
};

std::string Cell(const std::vector<debug_snapshot::Row>& rows, const std::string& name) {
  for (const auto& row : rows)
    if (row.name == name) return row.value;
  return "(none)";
}

TEST(DebugSnapshot, EveryLocalShowsAValueOrWhyNot) {
  EL_VedeRedovavuParser parser("IND", "Vars: R(0), A(0); Array: Arr[2](4); R = High - Low; A = R[2];",
                               EL_ModeIndicator);
  auto script = parser.Parse();
  ASSERT_TRUE(script->Variables().Find("R")->IsSeries());
  script->AdoptVariable(std::make_unique<Unreadable<EL_Exception_OutOfHistory>>("OLD", EL_Exception_OutOfHistory()));
  script->AdoptVariable(std::make_unique<Unreadable<EL_Exception_ExecutionError>>(
      "BAD", EL_Exception_ExecutionError("Неправильный индекс")));
  EL_ExecutionContext context;
  context.m_currentBar = 0;
  EL_RunState state;
  state.m_context = &context;
  for (const auto& [name, variable] : script->Variables()) {
    variable->ClearHistory(state);
    if (name != "OLD" && name != "BAD") variable->Init(state);
  }
  const auto rows = debug_snapshot::Locals(state, *script);
  // Bar 0: a series shows its one bar, not an empty cell.
  EXPECT_EQ(Cell(rows, "R"), "0; ...");
  EXPECT_EQ(Cell(rows, "A"), "0");
  EXPECT_EQ(Cell(rows, "ARR"), "4; 4; 4");
  EXPECT_EQ(Cell(rows, "OLD"), "<вне хранимой истории>");
  EXPECT_EQ(Cell(rows, "BAD"), "<Неправильный индекс>");
}

// Under a locale whose numbers carry a decimal comma, as the chart's labels
// then do, a series reads as its values apart by "; ", each with its comma,
// never as one run of commas ("0,0028,0,002,..."); a text stays as it is.
TEST(DebugSnapshot, ASeriesShowsTheChartsSeparatorAndReadsAsAList) {
  testsupport::ScopedLocale russian("ru_RU.UTF-8");
  if (!russian.ok()) GTEST_SKIP() << "no ru_RU.UTF-8 locale here";
  EL_VedeRedovavuParser parser("IND",
                               "Inputs: K(0.5), N(Close * 0.5); Vars: R(0.0028), A(0), T(\"a,b.c\"); Array: Arr[1](0.25); "
                               "A = R[2];",
                               EL_ModeIndicator);
  auto script = parser.Parse();
  EL_ExecutionContext context;
  EL_RunState state;
  state.m_context = &context;
  for (int bar = 0; bar < 3; ++bar) {
    context.m_currentBar = bar;
    for (const auto& [name, variable] : script->Variables()) {
      if (bar == 0) variable->ClearHistory(state);
      bar == 0 ? variable->Init(state) : variable->CarryForward(state);
    }
  }
  ASSERT_TRUE(script->Variables().Find("R")->IsSeries());
  const auto rows = debug_snapshot::Locals(state, *script);
  EXPECT_EQ(Cell(rows, "R"), "0,0028; 0,0028; 0,0028; ...");
  EXPECT_EQ(Cell(rows, "ARR"), "0,25; 0,25");
  EXPECT_EQ(Cell(rows, "T"), "a,b.c");
  const auto inputs = debug_snapshot::Arguments(state, *script);
  EXPECT_EQ(Cell(inputs, "K"), "0,5");
  EXPECT_EQ(Cell(inputs, "N"), "CLOSE * 0.5") << "an expression is the script's own text";
}

}  // namespace
