/*
 * Checks how a script's variables store and return values bar by bar: plain values, arrays, series
 * with a history, and the script object that declares them. Most tests move one shared run state
 * from bar to bar, and a displacement then counts back from the current bar. The ring buffer under
 * the series is tested twice, by a table of edge cases and against a simple model under
 * pseudo-random stores. The closing tests cover name lookup, promotion to a series, and who owns
 * or unregisters an object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "script/el_context.h"
#include "script/el_nodes.h"
#include "tests/script/script_test_support.h"
#include "script/el_script.h"
#include "script/el_variables.h"

namespace script {
namespace {


// A run state whose current bar the test moves.
struct BarRun {
  EL_ExecutionContext context;
  EL_RunState state;
  // The state points at the context beside it, so a copied BarRun would still use the bar of the
  // one it was copied from.
  BarRun() { state.m_context = &context; }
  // The same state comes back each time with its bar changed. A later use of run.state therefore
  // sees the bar set last.
  EL_RunState& At(int bar) {
    context.m_currentBar = bar;
    return state;
  }
};


// The values are set directly, so such a list can be used without calling Evaluate first.
EL_IndexList Indices(std::vector<int> values) {
  EL_IndexList list;
  list.SetValues(values);
  return list;
}

TEST(ScriptArrays, FlatPositionsAndErrors) {
  const std::string wrongIndex = "Неправильный индекс";
  const std::string wrongDims = "Index dimension does not coincide with array dimension";
  // The first index varies fastest: in sizes {2, 3} the indices {1, 2} give 1 + 2 * 2 = 5, and in
  // {3, 4} the indices {2, 3} give 2 + 3 * 3 = 11. An index may exceed its own size while the
  // position stays inside the array, so {2, 0} in {2, 3} gives 2; {0, 3} gives 6, one past the
  // last of 6 elements, and is refused.
  struct Case {
    std::vector<int> sizes, indices;
    std::string expected;  // the position, or the error text
  } cases[] = {
      {{2, 3}, {1, 2}, "5"},        {{2, 3}, {2, 0}, "2"},       {{2, 3}, {0, 3}, wrongIndex},
      {{3, 4}, {2, 3}, "11"},       {{3, 4}, {3, 3}, wrongIndex}, {{3, 4}, {3, 0}, "3"},
      {{5}, {1, 2}, wrongDims},     {{3, 4}, {2}, wrongDims},    {{4}, {-1}, wrongIndex},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      EL_ArrayStorage<double> storage(c.sizes);
      // Position and error text share one string, so a row that should fail but returns a number
      // shows up as a mismatch.
      got = std::to_string(EL_FlatPosition(c.sizes, storage.Count(), Indices(c.indices)));
    } catch (const EL_Exception_ExecutionError& e) {
      got = e.Message();
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(ScriptArrays, ValuesTruncatedIndicesAndTypes) {
  BarRun run;
  ELang_Script script("T");
  script.DeclareArray("A", {2, 3}, Num(7), EL_TypeNumber, false);
  auto* a = static_cast<ELang_NumericArray*>(script.FindVariable("a"));
  a->Init(run.At(0));
  std::vector<EL_ExprPtr> exprs;
  exprs.push_back(Num(1.9));
  // Indices are cut towards zero, so -0.5 becomes the valid index 0; rounding down would give -1.
  exprs.push_back(Num(-0.5));
  EL_IndexList list(std::move(exprs));
  // The expressions have to be evaluated before At can return their values. Text, in contrast,
  // shows the expressions themselves, 1.9 and not 1.
  list.Evaluate(run.state);
  EXPECT_EQ(list.At(0), 1);
  EXPECT_EQ(list.At(1), 0);
  EXPECT_EQ(list.Text(), "[1.9,-0.5]");
  EXPECT_EQ(ErrorText([&] { list.At(2); }), "Index is out of bounds");
  ELang_NumericLiteral value(4.5);
  a->Assign(run.state, value, &list);
  EXPECT_EQ(a->GetNumber(run.state, 0, &list), 4.5);
  auto other = Indices({0, 0});
  // Only position 1 was written, so the first element still holds the initial 7.
  EXPECT_EQ(a->GetNumber(run.state, 0, &other), 7);

  script.DeclareArray("B", {2}, nullptr, EL_TypeBool, false);
  auto one = Indices({1});
  // An element of a bool array cannot be read as a number, unlike a simple bool variable, which
  // yields 1 for true.
  EXPECT_EQ(ErrorText([&] { script.FindVariable("B")->GetNumber(run.state, 0, &one); }), "Wrong Exp Type");
  script.DeclareArray("S", {2}, nullptr, EL_TypeText, false);
  script.FindVariable("S")->Reset(run.state);
  EXPECT_EQ(script.FindVariable("S")->GetString(run.state, 0, &one), "");
}

TEST(ScriptArrays, OversizedArraysAreRefusedBeforeAllocating) {
  ELang_Script script("T");
  // The product is 10,000,000,000 elements, more than a 32-bit int can hold.
  EXPECT_NE(ErrorText([&] { script.DeclareArray("BIG", {100000, 100000}, nullptr, 1, false); }), "(no error)");
  // The 32-bit product of these sizes wraps to a small number.
  EXPECT_NE(ErrorText([&] { script.DeclareArray("WRAP", {65536, 65536, 2}, nullptr, 1, false); }), "(no error)");
  // The product of -2 and 3 is negative, so a check against an upper limit alone would let it
  // pass.
  EXPECT_NE(ErrorText([&] { script.DeclareArray("NEG", {-2, 3}, nullptr, 1, false); }), "(no error)");
  // The last argument asks for a series, which keeps an array for each bar, so a size has to be
  // judged together with the history.
  EXPECT_NE(ErrorText([&] { script.DeclareArray("RING", {1000, 1000}, nullptr, 1, true); }), "(no error)");
  // Every size is 1, so the array would have a single element; what is refused is the 21st
  // dimension. Twenty are accepted below.
  EXPECT_NE(ErrorText([&] { script.DeclareArray("DEEP", std::vector<int>(21, 1), nullptr, 1, false); }),
            "(no error)");
  // A refused declaration leaves no name behind.
  EXPECT_FALSE(script.IsVariable("BIG"));
  script.DeclareArray("OK", std::vector<int>(20, 1), nullptr, 1, false);
  EXPECT_EQ(script.ArrayDimCount("ok"), 20);

  std::vector<EL_ExprPtr> many;
  for (int i = 0; i < 21; ++i) many.push_back(Num(0));
  // Index lists stop at the same count as array dimensions.
  EXPECT_EQ(ErrorText([&] { EL_IndexList list(std::move(many)); }), "Index is out of bounds");
}

TEST(ScriptSeries, RingHistory) {
  using Ring = EL_SeriesBuffer<double>;
  // With room for 1024 bars the ring keeps the newest 1024: after 1025 pushes bars 1 to 1024
  // remain and bar 0 is out of history. Storing at bar 5 of an empty ring fills bars 0 to 4 with
  // the padding value, so bar 3 reads 0, while bar 6 is not in history yet.
  struct Case {
    const char* what;
    std::function<void(Ring&)> fill;
    int bar;
    double value;   // expected when readable
    int failure;    // 0 readable, 1 not in history yet, 2 out of history
  } cases[] = {
      {"empty", [](Ring&) {}, 0, 0, 1},
      {"1024 pushes keep bar 0", [](Ring& r) { for (int i = 0; i < 1024; ++i) r.Push(i); }, 0, 0, 0},
      {"1025 pushes lose bar 0", [](Ring& r) { for (int i = 0; i < 1025; ++i) r.Push(i); }, 0, 0, 2},
      {"1025 pushes keep bar 1", [](Ring& r) { for (int i = 0; i < 1025; ++i) r.Push(i); }, 1, 1, 0},
      {"padding before a far bar", [](Ring& r) { r.Set(5, 9); }, 3, 0, 0},
      {"the far bar itself", [](Ring& r) { r.Set(5, 9); }, 5, 9, 0},
      {"overwrite in place", [](Ring& r) { r.Set(5, 9); r.Set(2, 4); }, 2, 4, 0},
      {"past the newest", [](Ring& r) { r.Set(5, 9); }, 6, 0, 1},
      {"negative bar", [](Ring& r) { r.Push(1); }, -1, 0, 2},
      {"cleared", [](Ring& r) { r.Set(5, 9); r.Clear(); }, 0, 0, 1},
      {"a jump far ahead pads only what is kept", [](Ring& r) { r.Push(1); r.Set(2000000000, 3); },
       2000000000 - 1023, 0, 0},
  };
  for (const auto& c : cases) {
    // A new ring for each row keeps the cases independent.
    Ring ring(1024, 0.0);
    c.fill(ring);
    int failure = 0;
    double value = -1;
    try {
      value = ring.Get(c.bar);
    } catch (const EL_Exception_NotInHistoryYet&) {
      failure = 1;
    } catch (const EL_Exception_OutOfHistory&) {
      failure = 2;
    }
    // The two exception types are told apart on purpose: a bar that is still to come and one that
    // is gone, or negative, are different answers.
    EXPECT_EQ(failure, c.failure) << c.what;
    if (c.failure == 0) {
      EXPECT_EQ(value, c.value) << c.what;
    }
  }
  Ring ring(1024, 0.0);
  ring.Set(2, 4);
  ring.Set(1, 8);
  // Writing an older bar changes its value but does not move the newest bar back.
  EXPECT_EQ(ring.NewestBar(), 2);
}

// The ring's stores of the bars a run writes (the next bar, the newest bar,
// a carry of the newest value) against a plain model of bars and values,
// through wrap-around, overwrites, far jumps, clears and NaN.
TEST(ScriptSeries, RingStoresMatchAModel) {
  using Ring = EL_SeriesBuffer<double>;
  // The model never drops a bar; which ones the ring may have lost is worked out at the
  // comparison. It pads with -7, the same value the ring is built with, so skipped bars can be
  // compared too.
  struct Model {
    std::map<int, double> values;
    int newest = -1;
    void Set(int bar, double v) {
      for (int b = newest + 1; b < bar; ++b) values[b] = -7;
      values[bar] = v;
      newest = std::max(newest, bar);
    }
  };
  const double nan = std::nan("");
  // Capacity 1 makes each new bar replace the last one, 3 is not a power of two, and 1024 is large
  // enough to have a middle part.
  for (const int capacity : {1, 2, 3, 1024}) {
    Ring ring(capacity, -7);
    Model model;
    // The seed is fixed for each capacity, so a failing step can be reached again. Unsigned
    // overflow in the generator wraps by definition.
    unsigned seed = 12345u + static_cast<unsigned>(capacity);
    auto next = [&seed](unsigned n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % n;
    };
    for (int step = 0; step < 3000; ++step) {
      // The step number serves as the value, so a stale slot cannot pass for the right one; about
      // one store in nine is NaN.
      const double v = next(9) == 0 ? nan : static_cast<double>(step);
      const unsigned op = next(8);
      const int newest = model.newest;
      if (op <= 2) {
        ring.Set(newest + 1, v);
        model.Set(newest + 1, v);
      } else if (op == 3 && newest >= 0) {
        ring.Set(newest, v);
        model.Set(newest, v);
      } else if (op == 4 && newest >= 0) {
        // Reaches back by at most capacity - 1 bars, which is the oldest bar still kept. Bars
        // below 0 are skipped, as they occur early in a run.
        const int bar = newest - static_cast<int>(next(static_cast<unsigned>(capacity)));
        if (bar >= 0) {
          ring.Set(bar, v);
          model.Set(bar, v);
        }
      } else if (op == 5 && newest >= 0) {
        ring.CarryNewest();
        // Carrying is modelled as storing the newest value again at the next bar, NaN included.
        model.Set(newest + 1, model.values[newest]);
      } else if (op == 6 && next(40) == 0) {
        // The jump lands at least two bars ahead, so one or more bars are always padded, and it
        // can be longer than the largest ring. It is rare, about one step in 320, to leave long
        // ordinary stretches in between.
        const int bar = newest + 2 + static_cast<int>(next(2500));
        ring.Set(bar, v);
        model.Set(bar, v);
      } else if (op == 7 && next(200) == 0) {
        ring.Clear();
        model = Model();
      }
      ASSERT_EQ(ring.NewestBar(), model.newest) << capacity << " step " << step;
      // The newest bars and both edges of what the ring keeps.
      for (int bar = model.newest - capacity - 1; bar <= model.newest + 1; ++bar) {
        // Jumps over the middle to save time. With capacity 1024 it checks the bars from newest -
        // 1025 to newest - 1021, then those from newest - 4 to newest + 1; small rings are checked
        // in full.
        if (bar > model.newest - capacity + 3 && bar < model.newest - 4) bar = model.newest - 4;
        const bool kept = bar >= 0 && bar <= model.newest && model.newest - bar < capacity;
        if (!kept) {
          EXPECT_ANY_THROW(ring.Get(bar)) << capacity << " step " << step << " bar " << bar;
          continue;
        }
        const double want = model.values[bar], got = ring.Get(bar);
        // NaN is unequal to itself, so it needs its own test.
        EXPECT_TRUE(std::isnan(want) ? std::isnan(got) : got == want)
            << capacity << " step " << step << " bar " << bar << ": " << got << " not " << want;
      }
    }
  }
}

TEST(ScriptSeries, VariablesCarryForwardAndFormat) {
  BarRun run;
  ELang_NumericSeries series("x", nullptr);
  for (int bar = 8; bar <= 10; ++bar) {
    // Bars 8, 9 and 10 get the values 1, 2 and 3, and the text below lists them newest first.
    ELang_NumericLiteral v(bar - 7);
    series.Assign(run.At(bar), v, nullptr);
  }
  EXPECT_EQ(series.FormatValue(run.At(10), 0), "3,2,1,...");
  EXPECT_EQ(series.GetNumber(run.At(10), 2, nullptr), 1);
  // Eleven bars back from bar 10 would be bar -1, which raises a different exception from a bar
  // that is merely not stored.
  EXPECT_THROW(series.GetNumber(run.At(10), 11, nullptr), EL_Exception_OutOfFunction);
  EXPECT_EQ(series.FormatValue(run.At(1), 0), "0,0,...");  // the bars padded before bar 8

  series.CarryForward(run.At(11));
  EXPECT_EQ(series.GetNumber(run.At(11), 0, nullptr), 3);
  // Bars never stored (the script missed them) take the last value stored.
  series.CarryForward(run.At(13));
  EXPECT_EQ(series.GetNumber(run.At(13), 0, nullptr), 3);
  // This reads bar 12, which nothing wrote: carrying forward fills the gap with the last value, 3,
  // where a plain store would pad with 0.
  EXPECT_EQ(series.GetNumber(run.At(13), 1, nullptr), 3);
  ELang_NumericSeries fresh("y", nullptr);
  fresh.CarryForward(run.At(0));  // nothing before bar 0
  EXPECT_THROW(fresh.GetNumber(run.At(0), 0, nullptr), EL_Exception_NotInHistoryYet);
  // After the clear even bar 11, readable before, counts as not in history yet.
  series.ClearHistory(run.state);
  EXPECT_THROW(series.GetNumber(run.At(11), 0, nullptr), EL_Exception_NotInHistoryYet);

  ELang_NumericSeriesArray arrays("z", {2, 2}, Num(5));
  // Asking for bar 3 to write creates its 2 * 2 = 4 elements and makes it the newest bar.
  auto& bar3 = arrays.Ring().ArrayForWrite(3);
  EXPECT_EQ(bar3.Count(), 4);
  EXPECT_EQ(arrays.Ring().NewestBar(), 3);
  arrays.Init(run.At(4));
  auto index = Indices({1, 1});
  EXPECT_EQ(arrays.GetNumber(run.At(4), 0, &index), 5);
  // Init sets the initial 5 for its own bar only, so bar 3 keeps the zeros it was made with.
  EXPECT_EQ(arrays.GetNumber(run.At(4), 1, &index), 0);
}

// What the debugger shows of each kind: a series the bars the run has
// reached (its first bars too), an array its first elements, whatever the
// kind, without making an array that was never written.
TEST(ScriptVariables, EveryKindHasAValueText) {
  BarRun run;
  ELang_NumericSeries series("r", nullptr);
  ELang_NumericLiteral range(0.0018);
  series.Assign(run.At(0), range, nullptr);
  EXPECT_EQ(series.FormatValue(run.At(0), 0), "0.0018,...");
  series.CarryForward(run.At(1));
  ELang_NumericLiteral next(0.0012);
  series.Assign(run.At(1), next, nullptr);
  EXPECT_EQ(series.FormatValue(run.At(1), 0), "0.0012,0.0018,...");

  ELang_BoolSeries flags("up", std::make_unique<ELang_BoolLiteral>(true));
  flags.Init(run.At(0));
  // The carry copies true from bar 0 into bar 1, and the assignment then replaces it there alone,
  // which is why both values show.
  flags.CarryForward(run.At(1));
  ELang_BoolLiteral no(false);
  flags.Assign(run.At(1), no, nullptr);
  EXPECT_EQ(flags.FormatValue(run.At(1), 0), "false,true,...");

  ELang_NumericArray numbers("a", {3}, nullptr);
  EXPECT_EQ(numbers.FormatValue(run.state, 0), "0,0,0");
  ELang_NumericLiteral two(2.5);
  auto at1 = Indices({1});
  numbers.Assign(run.state, two, &at1);
  EXPECT_EQ(numbers.FormatValue(run.state, 0), "0,2.5,0");

  ELang_NumericArray large("big", {4096, 4096}, nullptr);
  // The text ends after ten elements with dots, although the array has 4096 * 4096 = 16,777,216 of
  // them.
  EXPECT_EQ(large.FormatValue(run.state, 0), "0,0,0,0,0,0,0,0,0,0,...");
  EXPECT_EQ(large.Storage().Made(), nullptr);  // looking made no elements

  ELang_StringArray texts("s", {2}, nullptr);
  ELang_StringLiteral hello("hello");
  auto at0 = Indices({0});
  texts.Assign(run.state, hello, &at0);
  // The second text is empty, which leaves only the separator after "hello".
  EXPECT_EQ(texts.FormatValue(run.state, 0), "hello,");
  ELang_BoolArray bools("b", {2}, std::make_unique<ELang_BoolLiteral>(true));
  bools.Init(run.state);
  EXPECT_EQ(bools.FormatValue(run.state, 0), "true,true");

  ELang_NumericSeriesArray grid("g", {2, 2}, Num(5));
  grid.Init(run.At(0));
  grid.CarryForward(run.At(1));
  auto corner = Indices({1, 1});
  grid.Assign(run.At(1), two, &corner);
  // Indices {1, 1} give position 1 + 1 * 2 = 3, the last of the four. The other three were carried
  // over from bar 0.
  EXPECT_EQ(grid.FormatValue(run.At(1), 0), "5,5,5,2.5");
  // The second argument counts bars back. Bar 0 still shows four fives, so the carried array is a
  // copy and not a shared one.
  EXPECT_EQ(grid.FormatValue(run.At(1), 1), "5,5,5,5");
}

TEST(ScriptVariables, SimpleKinds) {
  BarRun run;
  ELang_BoolVar flag("f", std::make_unique<ELang_BoolLiteral>(true));
  flag.Init(run.state);
  EXPECT_EQ(flag.GetNumber(run.state, 0, nullptr), 1.0);
  EXPECT_EQ(ErrorText([&] { flag.GetString(run.state, 0, nullptr); }), "Wrong Exp Type");
  EXPECT_EQ(flag.FormatValue(run.state, 0), "true");

  ELang_NumericVar number("n", nullptr);
  ELang_NumericLiteral big(1000000);
  number.Assign(run.state, big, nullptr);
  // A variable's value text turns to the exponent form at one million, much earlier than a
  // literal's source text.
  EXPECT_EQ(number.FormatValue(run.state, 0), "1e+06");
  number.Init(run.state);
  // A number without an initial value goes back to 0 on Init, unlike the text variable below.
  EXPECT_EQ(number.GetNumber(run.state, 0, nullptr), 0);

  ELang_StringVar text("t", nullptr);
  ELang_StringLiteral hello("hello");
  text.Assign(run.state, hello, nullptr);
  text.Init(run.state);  // no initial value: the text stays
  EXPECT_EQ(text.GetString(run.state, 0, nullptr), "hello");
  EXPECT_EQ(text.Name().Text(), "T");

  ELang_Argument literalArg("a", Num(2));
  // An argument bound to a literal has nothing to write back to, so both assigning and resetting
  // throw.
  EXPECT_EQ(ErrorText([&] { literalArg.Assign(run.state, big, nullptr); }), "Can not set arg");
  EXPECT_EQ(ErrorText([&] { literalArg.Reset(run.state); }), "Can not set arg");
  EXPECT_EQ(literalArg.DisplayText(run.state), "2");
}

TEST(ScriptRoot, Declarations) {
  BarRun run;
  ELang_Script script("MyFunc");
  // Names of this pattern are declared on first use, in any case of letters, and the word before
  // the digits decides the type. Other names, or a false second argument, yield false.
  EXPECT_TRUE(script.EnsureVariable("Value99", true));
  EXPECT_TRUE(script.EnsureVariable("condition5", true));
  EXPECT_EQ(script.FindVariable("VALUE99")->ResultType(), EL_TypeNumber);
  EXPECT_EQ(script.FindVariable("CONDITION5")->ResultType(), EL_TypeBool);
  EXPECT_FALSE(script.EnsureVariable("OTHER", true));
  EXPECT_FALSE(script.EnsureVariable("VALUE1", false));

  script.DeclareVariable("s", std::make_unique<ELang_StringLiteral>("x"), EL_TypeText, false);
  EXPECT_THROW(script.PromoteToSeries("S"), EL_Exception_NotImplemented);
  EXPECT_THROW(script.DeclareVariable("ts", nullptr, EL_TypeText, true), EL_Exception_NotImplemented);
  EXPECT_THROW(script.DeclareArray("ba", {2}, nullptr, EL_TypeBool, true), EL_Exception_NotImplemented);

  // A reference found before the promotion follows the variable to its series.
  script.DeclareVariable("x", Num(1), EL_TypeNumber, false);
  ELang_NameRef ref(&script, "x");
  EXPECT_EQ(ref.Variable()->TypeId(), EL_NodeNumericVar);
  // Needing history turns the plain variable into a series in the script, and the reference has to
  // return that series from then on.
  ref.NeedHistory();
  EXPECT_TRUE(script.FindVariable("X")->IsSeries());
  EXPECT_EQ(ref.Variable(), script.FindVariable("X"));
  script.PromoteToSeries("x");  // already a series: unchanged
  EXPECT_EQ(ref.Variable(), script.FindVariable("X"));

  script.DeclareInput("Len", Num(14));
  // The two size names become inputs as well and follow the array in the list, so InputNames has
  // five entries for three declarations.
  script.DeclareArrayInput("Arr", {"N", "M"}, std::make_unique<ELang_ParamType>(13));
  script.DeclareInput("Fixed", std::make_unique<ELang_ParamType>(10));
  EXPECT_TRUE(script.IsInput("len"));
  EXPECT_FALSE(script.IsVariable("len"));
  EXPECT_EQ(script.ArrayDimCount("ARR"), 2);
  // Among the inputs only the one declared with type 13 can be assigned to; the one with type 10
  // and the one with a default value cannot.
  EXPECT_TRUE(script.IsAssignable("ARR"));
  EXPECT_FALSE(script.IsAssignable("FIXED"));
  EXPECT_FALSE(script.IsAssignable("LEN"));
  EXPECT_TRUE(script.IsAssignable("X"));
  EXPECT_EQ(script.InputNames(), (std::vector<std::string>{"LEN", "ARR", "N", "M", "FIXED"}));
  EXPECT_EQ(script.FindVariable("Len")->GetNumber(run.state, 0, nullptr), 14);
  // An unknown name throws here, so callers get no null to test for.
  EXPECT_EQ(ErrorText([&] { script.FindVariable("nothing"); }), "Var Undefined");

  EXPECT_EQ(script.ReturnVariable(), nullptr);
  // The return variable is the one that bears the script's own name, whatever the case, and its
  // type becomes the script's result type.
  script.DeclareVariable("myfunc", nullptr, EL_TypeBool, false);
  ASSERT_NE(script.ReturnVariable(), nullptr);
  EXPECT_EQ(script.ResultType(), EL_TypeBool);
}

TEST(ScriptRoot, CallsUnregisterWhenDestroyed) {
  ELang_Script script("T");
  {
    auto call = std::make_unique<ELang_FunctionCall>("average");
    // The script keeps only a raw pointer. The call removes itself on destruction, so the script
    // has to live longer than its registered calls.
    script.RegisterCall(call.get());
    EXPECT_EQ(script.Calls().size(), 1u);
    EXPECT_EQ(call->Owner(), &script);
  }
  EXPECT_TRUE(script.Calls().empty());
  auto watch = std::make_unique<ELang_FunctionCall>("w");
  // With true the call goes to a separate list, and destroying it has to clear that list as well.
  script.RegisterCall(watch.get(), true);
  EXPECT_EQ(script.WatchCalls().size(), 1u);
  watch.reset();
  EXPECT_TRUE(script.WatchCalls().empty());
}

TEST(ScriptRoot, VariableMapReplacesAndOwns) {
  struct Counted : ELang_NumericVar {
    // The counter lives outside the object, so it can still be read after the destructor has run.
    int* deaths;
    Counted(int* d) : ELang_NumericVar("c", nullptr), deaths(d) {}
    ~Counted() override { ++*deaths; }
  };
  int deaths = 0;
  {
    EL_VariableMap<ELang_Variable> map;
    map.Set("C", std::make_unique<Counted>(&deaths));
    map.Set("C", std::make_unique<Counted>(&deaths));
    // Setting an existing key destroys the old variable at once, which makes 1; the map's own end
    // destroys the second.
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(map.Size(), 1u);
  }
  EXPECT_EQ(deaths, 2);
}

}  // namespace
}  // namespace script
