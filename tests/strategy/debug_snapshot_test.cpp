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
  EXPECT_EQ(Cell(rows, "R"), "0,...");
  EXPECT_EQ(Cell(rows, "A"), "0");
  EXPECT_EQ(Cell(rows, "ARR"), "4,4,4");
  EXPECT_EQ(Cell(rows, "OLD"), "<вне хранимой истории>");
  EXPECT_EQ(Cell(rows, "BAD"), "<Неправильный индекс>");
}

}  // namespace
