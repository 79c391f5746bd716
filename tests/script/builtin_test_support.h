#pragma once
// Stand-in expressions and a bar loop for testing built-in words without
// the evaluator: a series read by bar, a value that logs when it is read,
// and a run state over a context whose bar the test moves.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "script/builtins_base.h"
#include "script/el_array_storage.h"
#include "script/el_context.h"
#include "script/el_system_scope.h"
#include "tests/script/script_test_support.h"

namespace script {

// Values by absolute bar, oldest first; before bar 0 is outside the chart.
class FakeSeries : public ELang_Expression {
 public:
  explicit FakeSeries(std::vector<double> values) : m_values(std::move(values)) {}
  int TypeId() const override { return EL_NodeNumericLiteral; }
  bool IsEqual(const ELang_Node* other) const override { return other == this; }
  EL_NodePtr Clone(ELang_Script*) const override { return std::make_unique<FakeSeries>(m_values); }
  std::string ToSource() const override { return "series"; }
  int ResultType() const override { return EL_TypeNumber; }
  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList*) override {
    const int bar = state.CurrentBar() - barsAgo;
    if (bar < 0) throw EL_Exception_OutOfChart();
    return m_values.at(static_cast<std::size_t>(bar));
  }
  bool GetBool(EL_RunState& state, int barsAgo, EL_IndexList* indices) override {
    return GetNumber(state, barsAgo, indices) != 0;
  }
  void NeedHistory() override { m_history = true; }
  bool HistoryAsked() const { return m_history; }

 private:
  std::vector<double> m_values;
  bool m_history = false;
};

// A constant of any kind that appends its tag to a log when it is read.
class Logged : public ELang_Expression {
 public:
  Logged(double value, std::string tag, std::string* log) : m_value(value), m_tag(std::move(tag)), m_log(log) {}
  int TypeId() const override { return EL_NodeNumericLiteral; }
  bool IsEqual(const ELang_Node* other) const override { return other == this; }
  EL_NodePtr Clone(ELang_Script*) const override { return std::make_unique<Logged>(m_value, m_tag, m_log); }
  std::string ToSource() const override { return m_tag; }
  int ResultType() const override { return EL_TypeNumber; }
  double GetNumber(EL_RunState&, int, EL_IndexList*) override {
    *m_log += m_tag;
    return m_value;
  }
  bool GetBool(EL_RunState&, int, EL_IndexList*) override {
    *m_log += m_tag;
    return m_value != 0;
  }

 private:
  double m_value;
  std::string m_tag;
  std::string* m_log;
};

// An array of the given sizes whose element i (first index) is i * 10.
class FakeArray : public ELang_Expression {
 public:
  explicit FakeArray(std::vector<int> sizes) : m_sizes(std::move(sizes)) {}
  int TypeId() const override { return EL_NodeNameRef; }
  bool IsEqual(const ELang_Node* other) const override { return other == this; }
  EL_NodePtr Clone(ELang_Script*) const override { return std::make_unique<FakeArray>(m_sizes); }
  std::string ToSource() const override { return "array"; }
  int ResultType() const override { return EL_TypeNumber; }
  const std::vector<int>* ArrayDims() const override { return &m_sizes; }
  double GetNumber(EL_RunState&, int, EL_IndexList* indices) override {
    const int i = indices ? indices->At(0) : 0;
    if (i >= m_sizes[0]) throw EL_Exception_ExecutionError("Index is out of bounds");
    return i * 10.0;
  }

 private:
  std::vector<int> m_sizes;
};

inline EL_ExprPtr Text(std::string text) { return std::make_unique<ELang_StringLiteral>(std::move(text)); }
inline EL_ExprPtr Bool(bool value) { return std::make_unique<ELang_BoolLiteral>(value); }

// A built-in of the system scope bound to its own arguments, with a run
// state over a context whose current bar the test sets.
class BoundCall {
 public:
  BoundCall(const std::string& name, std::vector<EL_ExprPtr> args) : m_args(std::move(args)) {
    m_word.reset(EL_TheSystemScope().CreateWord(name));
    std::vector<ELang_Expression*> raw;
    for (auto& a : m_args) raw.push_back(a.get());
    if (m_word) m_word->SetArgs(raw);
    m_state.m_context = &m_context;
    m_context.m_currentBar = 0;
  }
  EL_Word& Word() { return *m_word; }
  EL_RunState& State() { return m_state; }
  EL_ExecutionContext& Context() { return m_context; }
  ELang_Expression* Arg(std::size_t i) { return m_args[i].get(); }
  double Number(int barsAgo = 0) { return m_word->GetNumber(m_state, barsAgo, nullptr); }
  std::string String() { return m_word->GetString(m_state, 0, nullptr); }
  bool Truth() { return m_word->GetBool(m_state, 0, nullptr); }

  // Evaluates at `bar` as the bar loop does: a bar out of the chart or
  // before the function's first bar is skipped (and counted), a value not
  // in history yet is skipped silently. NaN for a skipped bar.
  double AtBar(int bar) {
    m_context.m_currentBar = bar;
    try {
      return Number();
    } catch (const EL_Exception_OutOfChart&) {
      ++m_context.m_skippedBars;
    } catch (const EL_Exception_OutOfFunction&) {
      ++m_context.m_skippedBars;
    } catch (const EL_Exception_NotInHistoryYet&) {
    }
    return std::nan("");
  }

 private:
  std::vector<EL_ExprPtr> m_args;
  std::unique_ptr<EL_Word> m_word;
  EL_ExecutionContext m_context;
  EL_RunState m_state;
};

template <typename... A>
std::vector<EL_ExprPtr> Args(A... values) {
  std::vector<EL_ExprPtr> out;
  (out.push_back(Num(values)), ...);
  return out;
}

}  // namespace script
