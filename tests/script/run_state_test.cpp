/*
 * Checks how a run state reports to a debug hook and how script names are upper-cased. The hook
 * appends a line of text per callback to one list, so the run-state test can drive calls, nodes,
 * detaching and notifications and then compare the whole sequence at the end. The remaining tests
 * cover scope defaults and compare the quick upper-casing with the platform's full one.
 */
#include <gtest/gtest.h>

#include "platform/text/text.h"
#include "script/el_node.h"
#include "script/el_run_state.h"
#include "script/el_context.h"

namespace script {
namespace {

struct RecordingHook : EL_DebugHook {
  std::vector<std::string> calls;
  bool stepOver = false;
  bool OnNode(EL_RunState&, const ELang_Node*) override {
    calls.push_back("node");
    return true;
  }
  void OnCall(EL_RunState&, const std::string& name, bool entering) override {
    calls.push_back(std::string(entering ? "enter " : "leave ") + name);
  }
  void OnReturn(EL_RunState&, EL_Word*) override { calls.push_back("return"); }
  bool StepsOver() override { return stepOver; }
  void OnError() override { calls.push_back("error"); }
  void OnNewBar() override { calls.push_back("bar"); }
};

struct NamedWord : EL_Word {
  explicit NamedWord(const char* n) { m_name = n; }
};

// Ten bars, indexes 0 to 9; the date encodes the index, so a wrong bar shows up as a wrong day.
struct Chart : EL_ChartScope {
  int BarCount() const override { return 10; }
  OleDateTime GetBarDateTime(int bar) const override { return OleDateTime(40000 + bar); }
};

TEST(RunState, WithoutHookNothingIsReported) {
  EL_RunState state;
  EXPECT_FALSE(state.OnNode(nullptr));
  state.NotifyError();
  state.NotifyNewBar();
  EXPECT_EQ(state.DetachHook(), nullptr);
  EXPECT_EQ(&state.ForDataStream(1), &state);
  EXPECT_EQ(&state.ForDataStream(0), &state);
  EXPECT_EQ(&state.ForDataStream(7), &state);  // no switch
  EXPECT_EQ(state.GetBarDateTime().GetDays(), 0);
}

TEST(RunState, HookSeesCallsAndCopiesShareIt) {
  RecordingHook hook;
  EL_ExecutionContext context;
  Chart chart;
  EL_RunState state;
  state.m_hook = &hook;
  state.m_context = &context;
  state.m_chart = &chart;
  context.m_currentBar = 9;
  context.m_skippedBars = 2;
  // 9 - 2 skipped + 1 = 8, while the last-bar check and the date use the raw index 9.
  EXPECT_EQ(state.BarNumber(), 8);
  EXPECT_TRUE(state.IsLastBar());
  EXPECT_EQ(state.GetBarDateTime().GetDays(), 40009);

  NamedWord f("avg");
  // The result is the previously current function. A null word is still reported, which logs
  // "enter " with an empty name.
  EXPECT_EQ(state.SetCurrentFunction(nullptr, true), nullptr);
  EXPECT_EQ(state.SetCurrentFunction(&f, true), nullptr);
  EXPECT_EQ(state.CurrentFunctionName(), "AVG");
  EXPECT_EQ(state.SetCurrentFunction(nullptr, false), &f);
  EXPECT_TRUE(state.OnNode(nullptr));

  EL_RunState copy(state);
  EXPECT_EQ(copy.m_hook, &hook);
  EXPECT_EQ(copy.m_context, &context);
  EXPECT_EQ(copy.m_chart, &chart);
  EXPECT_EQ(copy.m_systemScope, state.m_systemScope);

  EXPECT_EQ(state.DetachHook(), &hook);  // kept: the hook steps into calls
  EXPECT_EQ(state.m_hook, &hook);
  hook.stepOver = true;
  // Both detach calls return the hook, so only m_hook tells whether it was really removed. It must
  // be attached again, or the notifications below would not reach the list.
  EXPECT_EQ(state.DetachHook(), &hook);
  EXPECT_EQ(state.m_hook, nullptr);
  state.AttachHook(&f, &hook);
  state.NotifyError();
  state.NotifyNewBar();
  EXPECT_EQ(hook.calls, (std::vector<std::string>{"enter ", "enter AVG", "leave AVG", "node", "return",
                                                  "error", "bar"}));
}

TEST(RunState, ScopeAndIdentifier) {
  // Only CreateWord is overridden, so the name and the acceptance of "ANY" come from the base;
  // Contains being true does not promise a word.
  struct Bare : EL_Scope {
    EL_Word* CreateWord(const std::string&) override { return nullptr; }
  } scope;
  EXPECT_EQ(scope.Name(), "Sentinel Scope");
  EXPECT_TRUE(scope.Contains("ANY"));
  EL_Identifier id("close");
  EXPECT_EQ(id.Text(), "CLOSE");
  id = "Value1";
  EXPECT_EQ(id.Text(), "VALUE1");
}

// Names already in upper case are copied without decoding: every kind of
// name must still come out as the full upper-casing gives it.
TEST(RunState, UpperNamesEqualTheFullUpperCasing) {
  // The literal is split after \x80 because B would otherwise be read as another hex digit, and
  // the explicit length 3 keeps the bytes from the embedded NUL on. Brackets, backtick and braces
  // border the ASCII letter ranges.
  const std::string names[] = {
      "",         "CLOSE",          "close",        "Value1",  "VALUE1",       "_X$1@", "AT$",
      "DATA12",   "ABCXYZ{}[]`~",   "abcxyz",       "Цена",    "ЦЕНА",         "ёлка",  "Value_ё",
      "A\x80" "B", std::string("A\0b", 3), "\xff\xfe", "ґ€", "MIXEDcaseAtEnd", "\xd0"};
  for (const auto& name : names) {
    EXPECT_EQ(EL_UpperName(name), platform::text::UpperCase(name)) << name;
    EXPECT_EQ(EL_Identifier(name).Text(), platform::text::UpperCase(name)) << name;
  }
}

}  // namespace
}  // namespace script
