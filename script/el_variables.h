#pragma once
// Script variables: the run-time storage of inputs, simple variables,
// arrays and series, and the owning name maps of a compiled script.
//
// The value operations follow one vocabulary: Reset (the kind's default),
// Init (the initial value), ClearHistory (forget stored bars), CarryForward
// (previous bar onto the current one), FormatValue (display text) and
// Dimensions. The other names some callers use are inline aliases.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/el_array_storage.h"
#include "script/el_context.h"
#include "script/el_node.h"
#include "script/el_series_buffer.h"

namespace script {

inline constexpr int EL_SeriesCapacity = 1024;

class ELang_Variable {
 public:
  ELang_Variable(std::string_view name, EL_ExprPtr initial) : m_name(name), m_initial(std::move(initial)) {}
  virtual ~ELang_Variable() = default;

  virtual int TypeId() const = 0;
  virtual int ResultType() const = 0;
  virtual bool IsSeries() const = 0;
  virtual const std::vector<int>* Dimensions() const { return nullptr; }
  // Stores the expression's value (evaluated at the current bar, no indices)
  // at `indices` (arrays) or as the value.
  virtual void Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList* indices) = 0;
  virtual void Reset(EL_RunState& state) = 0;
  virtual void Init(EL_RunState& state) = 0;
  virtual void ClearHistory(EL_RunState& state) {}
  // Only series (IsSeries) carry values: a script steps only those.
  virtual void CarryForward(EL_RunState& state) {}
  virtual std::unique_ptr<ELang_Variable> Clone(ELang_Script* target) const = 0;
  virtual std::string FormatValue(EL_RunState& state, int barsAgo) { return {}; }

  virtual double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices);
  virtual std::string GetString(EL_RunState& state, int barsAgo, EL_IndexList* indices);
  virtual bool GetBool(EL_RunState& state, int barsAgo, EL_IndexList* indices);

  // Other names of the same operations.
  void ResetRun(EL_RunState& state) { ClearHistory(state); }
  void ResetBar(EL_RunState& state) { Reset(state); }
  void NextBar(EL_RunState& state) { CarryForward(state); }
  std::string ValueText(EL_RunState& state) { return FormatValue(state, 0); }
  const std::vector<int>* Dims() const { return Dimensions(); }

  const EL_Identifier& Name() const { return m_name; }
  ELang_Expression* InitialValue() const { return m_initial.get(); }
  std::unique_ptr<ELang_Expression> CloneInitialValue(ELang_Script* target) const {
    return EL_CloneAs(m_initial.get(), target);
  }
  // The source text of the initial value (of the bound value for an
  // argument); empty without one.
  std::string SourceText() const { return EL_SourceOf(m_initial.get()); }

 protected:
  EL_Identifier m_name;
  EL_ExprPtr m_initial;
};

using EL_VariablePtr = std::unique_ptr<ELang_Variable>;

// An input, or a call's argument: a named slot bound to an expression.
class ELang_Argument : public ELang_Variable {
 public:
  ELang_Argument(std::string_view name, EL_ExprPtr bound) : ELang_Variable(name, std::move(bound)) {}
  int TypeId() const override { return EL_NodeArgument; }
  int ResultType() const override { return m_initial ? m_initial->ResultType() : EL_TypeUnknown; }
  bool IsSeries() const override { return false; }
  const std::vector<int>* Dimensions() const override { return m_initial ? m_initial->ArrayDims() : nullptr; }
  // Only an argument bound to a name reference can be assigned: the value goes
  // to the referenced variable. Otherwise "Can not set arg".
  void Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList* indices) override;
  void Reset(EL_RunState& state) override;  // always "Can not set arg"
  void Init(EL_RunState&) override {}
  std::unique_ptr<ELang_Variable> Clone(ELang_Script* target) const override;
  // The current value as a literal's source text.
  std::string FormatValue(EL_RunState& state, int barsAgo) override;
  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  std::string GetString(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  bool GetBool(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;

  // Replaces (and deletes) the bound expression.
  void SetExpression(EL_ExprPtr expression) { m_initial = std::move(expression); }
  ELang_Expression* Expression() const { return m_initial.get(); }
  std::string ValueText() const { return SourceText(); }
  // What the debugger shows: the value for a literal or name, else the text.
  std::string DisplayText(EL_RunState& state);
};

// The value text of an expression by its result type: a number as a numeric
// literal's text, true/false as "True"/"False", a text as itself.
std::string EL_FormatExpressionValue(ELang_Expression& expression, EL_RunState& state);

// One value as the debugger shows a variable's: a number "%g", true/false
// "true"/"false", a text as itself.
std::string EL_ValueText(double value);
std::string EL_ValueText(uint8_t value);
inline std::string EL_ValueText(const std::string& value) { return value; }

// The value text of an array's elements: the first EL_ShownElements in
// storage order (the first index fastest) joined by ",", and ",..." when
// there are more.
inline constexpr int EL_ShownElements = 10;
template <typename T>
std::string EL_ElementsText(const EL_ArrayStorage<T>& storage) {
  const T* made = storage.Made();
  const int64_t shown = std::min<int64_t>(storage.Count(), EL_ShownElements);
  std::string text;
  for (int64_t i = 0; i < shown; ++i) {
    if (i) text += ',';
    text += EL_ValueText(made ? made[i] : T{});
  }
  if (storage.Count() > shown) text += ",...";
  return text;
}
template <typename T>
std::string EL_ValueText(const EL_ArrayStorage<T>& storage) {
  return EL_ElementsText(storage);
}

class ELang_NumericVar : public ELang_Variable {
 public:
  using ELang_Variable::ELang_Variable;
  int TypeId() const override { return EL_NodeNumericVar; }
  int ResultType() const override { return EL_TypeNumber; }
  bool IsSeries() const override { return false; }
  void Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList*) override;
  void Reset(EL_RunState&) override { m_value = 0; }
  void Init(EL_RunState& state) override;
  std::unique_ptr<ELang_Variable> Clone(ELang_Script* target) const override;
  std::string FormatValue(EL_RunState&, int) override;
  double GetNumber(EL_RunState&, int, EL_IndexList*) override { return m_value; }
  // The loop statements step their variable directly.
  double& Value() { return m_value; }

 private:
  double m_value = 0;
};

class ELang_StringVar : public ELang_Variable {
 public:
  using ELang_Variable::ELang_Variable;
  int TypeId() const override { return EL_NodeStringVar; }
  int ResultType() const override { return EL_TypeText; }
  bool IsSeries() const override { return false; }
  void Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList*) override;
  void Reset(EL_RunState&) override { m_value.clear(); }
  // Without an initial value the text stays as it is.
  void Init(EL_RunState& state) override;
  std::unique_ptr<ELang_Variable> Clone(ELang_Script* target) const override;
  std::string FormatValue(EL_RunState&, int) override { return m_value; }
  std::string GetString(EL_RunState&, int, EL_IndexList*) override { return m_value; }

 private:
  std::string m_value;
};

class ELang_BoolVar : public ELang_Variable {
 public:
  using ELang_Variable::ELang_Variable;
  int TypeId() const override { return EL_NodeBoolVar; }
  int ResultType() const override { return EL_TypeBool; }
  bool IsSeries() const override { return false; }
  void Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList*) override;
  void Reset(EL_RunState&) override { m_value = 0; }
  void Init(EL_RunState& state) override;
  std::unique_ptr<ELang_Variable> Clone(ELang_Script* target) const override;
  std::string FormatValue(EL_RunState&, int) override { return m_value ? "true" : "false"; }
  bool GetBool(EL_RunState&, int, EL_IndexList*) override { return m_value != 0; }
  double GetNumber(EL_RunState&, int, EL_IndexList*) override { return m_value ? 1.0 : 0.0; }

 private:
  uint8_t m_value = 0;
};

// ---- arrays (one storage, no history)

template <typename T>
class EL_ArrayVariable : public ELang_Variable {
 public:
  EL_ArrayVariable(std::string_view name, std::vector<int> sizes, EL_ExprPtr initial)
      : ELang_Variable(name, std::move(initial)), m_storage(std::move(sizes)) {}
  bool IsSeries() const override { return false; }
  const std::vector<int>* Dimensions() const override { return &m_storage.Dimensions(); }
  void Reset(EL_RunState&) override { m_storage.Fill(T{}); }
  std::string FormatValue(EL_RunState&, int) override { return EL_ElementsText(m_storage); }
  EL_ArrayStorage<T>& Storage() { return m_storage; }

 protected:
  EL_ArrayStorage<T> m_storage;
};

class ELang_NumericArray : public EL_ArrayVariable<double> {
 public:
  using EL_ArrayVariable::EL_ArrayVariable;
  int TypeId() const override { return EL_NodeNumericArray; }
  int ResultType() const override { return EL_TypeNumber; }
  void Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList* indices) override;
  void Init(EL_RunState& state) override;
  std::unique_ptr<ELang_Variable> Clone(ELang_Script* target) const override;
  double GetNumber(EL_RunState&, int, EL_IndexList* indices) override;
};

class ELang_StringArray : public EL_ArrayVariable<std::string> {
 public:
  using EL_ArrayVariable::EL_ArrayVariable;
  int TypeId() const override { return EL_NodeStringArray; }
  int ResultType() const override { return EL_TypeText; }
  void Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList* indices) override;
  void Init(EL_RunState& state) override;
  std::unique_ptr<ELang_Variable> Clone(ELang_Script* target) const override;
  std::string GetString(EL_RunState&, int, EL_IndexList* indices) override;
};

class ELang_BoolArray : public EL_ArrayVariable<uint8_t> {
 public:
  using EL_ArrayVariable::EL_ArrayVariable;
  int TypeId() const override { return EL_NodeBoolArray; }
  int ResultType() const override { return EL_TypeBool; }
  void Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList* indices) override;
  void Init(EL_RunState& state) override;
  std::unique_ptr<ELang_Variable> Clone(ELang_Script* target) const override;
  bool GetBool(EL_RunState&, int, EL_IndexList* indices) override;
};

// ---- series (a 1024-bar ring per variable)

// The bar `barsAgo` before the current one; before the first bar of the run
// it throws EL_Exception_OutOfFunction. Every read of a series asks, so it is
// inline.
inline int EL_BarOffset(const EL_RunState& state, int barsAgo) {
  const int bar = state.CurrentBar() - barsAgo;
  if (bar < 0) [[unlikely]] throw EL_Exception_OutOfFunction();
  return bar;
}

// What the three series kinds share: the ring, and the operations that only
// move values between its bars.
template <typename T>
class EL_SeriesVariable : public ELang_Variable {
 public:
  EL_SeriesVariable(std::string_view name, EL_ExprPtr initial, T defaultValue)
      : ELang_Variable(name, std::move(initial)), m_ring(EL_SeriesCapacity, std::move(defaultValue)) {}
  bool IsSeries() const override { return true; }
  void Reset(EL_RunState& state) override { m_ring.SetDefault(state.CurrentBar()); }
  void ClearHistory(EL_RunState&) override { m_ring.Clear(); }
  // The previous bar's value onto the current bar (from bar 1 on). Bars
  // the script missed (it did not run on them) get the last value stored,
  // so reading them gives what the variable held, not an error.
  void CarryForward(EL_RunState& state) override {
    const int bar = state.CurrentBar();
    // The bar after the newest, as a run steps: the rest apart, so that this
    // path stays short.
    if (bar >= 1 && m_ring.IsNextBar(bar)) {
      m_ring.CarryNewest();
      return;
    }
    CarryForwardTo(bar);
  }
  // The values `barsAgo` and the two bars before it, each followed by ",",
  // then "...": only the bars the run has reached and the ring still keeps,
  // so that its first bars show what there is.
  std::string FormatValue(EL_RunState& state, int barsAgo) override {
    std::string text;
    const int bar = state.CurrentBar() - barsAgo;
    for (int b = bar; b > bar - 3 && b >= 0; --b)
      if (m_ring.Has(b) && m_ring.NewestBar() - b < EL_SeriesCapacity) text += EL_ValueText(m_ring.Get(b)) + ",";
    return text + "...";
  }

 protected:
  [[gnu::noinline]] void CarryForwardTo(int bar) {
    const int newest = m_ring.NewestBar();
    if (bar < 1 || newest < 0) return;
    if (bar - 1 <= newest) {
      const T previous = m_ring.Get(bar - 1);
      m_ring.Set(bar, previous);
      return;
    }
    const T last = m_ring.Get(newest);
    for (int b = std::max(newest + 1, bar - EL_SeriesCapacity + 1); b <= bar; ++b) m_ring.Set(b, last);
  }

  EL_SeriesBuffer<T> m_ring;
};

class ELang_NumericSeries : public EL_SeriesVariable<double> {
 public:
  ELang_NumericSeries(std::string_view name, EL_ExprPtr initial)
      : EL_SeriesVariable(name, std::move(initial), 0.0) {}
  int TypeId() const override { return EL_NodeNumericSeries; }
  int ResultType() const override { return EL_TypeNumber; }
  void Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList*) override;
  void Init(EL_RunState& state) override;
  std::unique_ptr<ELang_Variable> Clone(ELang_Script* target) const override;
  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList*) override {
    return m_ring.Get(EL_BarOffset(state, barsAgo));
  }
  EL_SeriesBuffer<double>& Ring() { return m_ring; }
};

class ELang_BoolSeries : public EL_SeriesVariable<uint8_t> {
 public:
  ELang_BoolSeries(std::string_view name, EL_ExprPtr initial) : EL_SeriesVariable(name, std::move(initial), 0) {}
  int TypeId() const override { return EL_NodeBoolSeries; }
  int ResultType() const override { return EL_TypeBool; }
  void Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList*) override;
  void Init(EL_RunState& state) override;
  std::unique_ptr<ELang_Variable> Clone(ELang_Script* target) const override;
  bool GetBool(EL_RunState& state, int barsAgo, EL_IndexList*) override {
    return m_ring.Get(EL_BarOffset(state, barsAgo)) != 0;
  }
  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) override {
    return GetBool(state, barsAgo, indices) ? 1.0 : 0.0;
  }
};

class ELang_NumericSeriesArray : public EL_SeriesVariable<EL_ArrayStorage<double>> {
 public:
  ELang_NumericSeriesArray(std::string_view name, std::vector<int> sizes, EL_ExprPtr initial)
      : EL_SeriesVariable(name, std::move(initial), EL_ArrayStorage<double>(std::move(sizes))) {}
  int TypeId() const override { return EL_NodeNumericSeriesArray; }
  int ResultType() const override { return EL_TypeNumber; }
  const std::vector<int>* Dimensions() const override { return &m_ring.DefaultValue().Dimensions(); }
  void Assign(EL_RunState& state, ELang_Expression& value, EL_IndexList* indices) override;
  void Init(EL_RunState& state) override;
  std::unique_ptr<ELang_Variable> Clone(ELang_Script* target) const override;
  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList* indices) override;
  // The current bar's elements, as an array shows them.
  std::string FormatValue(EL_RunState& state, int barsAgo) override;
  // The ring holds whole arrays; ArrayForWrite makes the bars up to a write.
  EL_ArraySeriesBuffer& Ring() { return m_ring; }
};

// An owning map from upper-case name to variable: setting a name that has a
// value deletes the old value first. Iteration is in name order.
template <typename T>
class EL_VariableMap {
 public:
  void Set(const std::string& name, std::unique_ptr<T> value) { m_map[name] = std::move(value); }
  T* Find(const std::string& name) const {
    const auto it = m_map.find(name);
    return it == m_map.end() ? nullptr : it->second.get();
  }
  bool Contains(const std::string& name) const { return m_map.count(name) != 0; }
  std::unique_ptr<T> Take(const std::string& name) {
    auto it = m_map.find(name);
    if (it == m_map.end()) return nullptr;
    auto value = std::move(it->second);
    m_map.erase(it);
    return value;
  }
  std::size_t Size() const { return m_map.size(); }
  auto begin() const { return m_map.begin(); }
  auto end() const { return m_map.end(); }

 private:
  std::map<std::string, std::unique_ptr<T>> m_map;
};

}  // namespace script
