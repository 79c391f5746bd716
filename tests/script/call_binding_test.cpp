// Binding a script's calls to words: equal calls (same name, equal
// arguments) share one word, any other pair does not, whatever their hashes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/el_nodes.h"
#include "script/el_script.h"
#include "script/el_word.h"
#include "tests/script/run_support.h"

namespace script {
// Named, not anonymous: the folder's test files are compiled together.
namespace call_binding_test {

struct Word : EL_BuiltinFunction {};

// An indicator whose functions F and G are test words, its calls bound
// without running it.
struct Bound : IndicatorRun {
  explicit Bound(const std::string& source) : IndicatorRun(source, TestChart::Count(3), {"F", "G"}) {
    for (const char* name : {"F", "G"}) system.RegisterWord(name, [] { return std::make_unique<Word>(); });
    context.Program()->BindCalls(state);
  }
  ELang_Script& Root() { return *context.Program(); }
  // The call that statement i assigns (Value1 = call; ...).
  ELang_FunctionCall& Assigned(std::size_t i) {
    const auto& statements = static_cast<ELang_Block&>(*Root().Body()).Statements();
    return static_cast<ELang_FunctionCall&>(*static_cast<ELang_Assignment&>(*statements.at(i)).Value());
  }
};

TEST(CallBinding, EqualNameAndArgumentsShareAWordAndNothingElseDoes) {
  struct Case {
    const char* a;
    const char* b;
    bool shared;
  };
  const Case cases[] = {
      {"F(Close, 10)", "F(Close, 10)", true},
      {"F(Close, 10)", "F(Close, 11)", false},
      {"F(Close, 10)", "G(Close, 10)", false},
      {"F(Close, 10)", "F(Close, 10, 0)", false},
      {"F(Close, 10)", "F(10, Close)", false},
      // The call's own bars ago, indices and data stream read the one word.
      {"F(Close, 10)", "F(Close, 10)[2]", true},
      {"F(Close, 10)", "F(Close, 10) Data2", true},
      // Inside the arguments every part counts.
      {"F(Close, 10)", "F(C, 10)", false},
      {"F(Close, 10)", "F(Close[1], 10)", false},
      {"F(Close[1], 10)", "F(Close[1], 10)", true},
      {"F(Close, 10)", "F(Close Data2, 10)", false},
      {"F(Close + 1, 10)", "F(1 + Close, 10)", false},
      {"F(Close * (High - Low), -10)", "F(Close * (High - Low), -10)", true},
      {"F(-Close, 10)", "F(Close, 10)", false},
      {"F(Close, 10)", "F(Close, 5 + 5)", false},
      {"F(Close, 0.5)", "F(Close, 0.50)", true},
      {"F(\"a\", True)", "F(\"a\", True)", true},
      {"F(\"a\", True)", "F(\"A\", True)", false},
      {"F(\"a\", True)", "F(\"a\", False)", false},
      {"F(Value9, 1)", "F(Value9, 1)", true},
      {"F(Value9, 1)", "F(Value8, 1)", false},
      {"F(G(Close, 3), 10)", "F(G(Close, 3), 10)", true},
      {"F(G(Close, 3), 10)", "F(G(Close, 3)[1], 10)", false},
      {"F(G(Close, 3), 10)", "F(G(Close, 4), 10)", false},
      {"F(G(Close, 3), 10)", "F(G(Close Data2, 3), 10)", false},
  };
  for (const Case& c : cases) {
    const std::string source = std::string("Value1 = ") + c.a + "; Value2 = " + c.b + ";";
    SCOPED_TRACE(source);
    Bound run(source);
    ASSERT_TRUE(run.Assigned(0).Word());
    EXPECT_EQ(run.Assigned(0).Word() == run.Assigned(1).Word(), c.shared);
  }
}

TEST(CallBinding, ArraysAndDeepChainsShareByEquality) {
  Bound arrays("Array: A[3](0); Value1 = F(A[1], 1); Value2 = F(A[2], 1); Value3 = F(A[1], 1);");
  EXPECT_NE(arrays.Assigned(0).Word(), arrays.Assigned(1).Word());
  EXPECT_EQ(arrays.Assigned(0).Word(), arrays.Assigned(2).Word());

  // Two equal chains and a third one level shorter: each call of the second
  // shares the word of its twin in the first; the third is the first
  // without its outermost call.
  auto chain = [](int depth) {
    std::string text = "0";
    for (int i = 0; i < depth; ++i) text = "F(Close > Open, Close - Open, " + text + ")";
    return text;
  };
  Bound chains("Value1 = " + chain(200) + "; Value2 = " + chain(200) + "; Value3 = " + chain(199) + ";");
  EXPECT_EQ(chains.Assigned(0).Word(), chains.Assigned(1).Word());
  EXPECT_NE(chains.Assigned(0).Word(), chains.Assigned(2).Word());
  EXPECT_EQ(static_cast<const ELang_FunctionCall&>(*chains.Assigned(0).Args()[2]).Word(), chains.Assigned(2).Word());
  // Down both chains to the innermost call, whose third argument is the
  // literal 0, not a call.
  const ELang_FunctionCall* first = &chains.Assigned(0);
  const ELang_FunctionCall* second = &chains.Assigned(1);
  int depth = 0;
  while (first && second) {
    ASSERT_EQ(first->Args().size(), 3u) << first->ToSource();
    ASSERT_EQ(second->Args().size(), 3u) << second->ToSource();
    ASSERT_EQ(first->Word(), second->Word()) << first->ToSource();
    first = dynamic_cast<const ELang_FunctionCall*>(first->Args()[2].get());
    second = dynamic_cast<const ELang_FunctionCall*>(second->Args()[2].get());
    ++depth;
  }
  EXPECT_EQ(first, second) << "the chains end at different depths";
  EXPECT_EQ(depth, 200);
  // The 200 calls of the first chain, CLOSE and OPEN.
  EXPECT_EQ(chains.Root().BindingCount(), 202u);

  // Bound again (as every optimisation pass does) the same calls share.
  chains.Root().BindCalls(chains.state);
  EXPECT_EQ(chains.Root().BindingCount(), 202u);
  EXPECT_EQ(chains.Assigned(0).Word(), chains.Assigned(1).Word());
}

// An argument whose hash is one for all, equal only to one of the same tag:
// calls over different tags collide and must not share.
class Colliding : public ELang_Expression {
 public:
  explicit Colliding(int tag) : m_tag(tag) {}
  int TypeId() const override { return 99; }  // no node type of the tree
  bool IsEqual(const ELang_Node* other) const override {
    const auto* o = dynamic_cast<const Colliding*>(other);
    return o && o->m_tag == m_tag;
  }
  std::size_t Hash() const override { return 7; }
  EL_NodePtr Clone(ELang_Script*) const override { return std::make_unique<Colliding>(m_tag); }
  std::string ToSource() const override { return "tag" + std::to_string(m_tag); }
  int ResultType() const override { return EL_TypeNumber; }

 private:
  int m_tag;
};

TEST(CallBinding, CallsWhoseHashesCollideKeepTheirOwnWords) {
  Bound run("Value1 = 1;");
  ELang_Script& root = run.Root();
  std::vector<std::unique_ptr<ELang_FunctionCall>> calls;
  for (const int tag : {1, 2, 1, 3, 2}) {
    auto call = std::make_unique<ELang_FunctionCall>("F");
    call->AddArg(std::make_unique<Colliding>(tag));
    root.RegisterCall(call.get());
    calls.push_back(std::move(call));
  }
  ASSERT_EQ(calls[0]->ArgumentsHash(), calls[1]->ArgumentsHash());
  root.BindCalls(run.state);
  EXPECT_EQ(root.BindingCount(), 3u);
  EXPECT_EQ(calls[0]->Word(), calls[2]->Word());
  EXPECT_EQ(calls[1]->Word(), calls[4]->Word());
  EXPECT_NE(calls[0]->Word(), calls[1]->Word());
  EXPECT_NE(calls[0]->Word(), calls[3]->Word());
  EXPECT_NE(calls[1]->Word(), calls[3]->Word());
  calls.clear();  // before the script they registered with
}

}  // namespace call_binding_test
}  // namespace script
