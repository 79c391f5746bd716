/*
 * Builds script syntax trees by hand, without the parser, and checks what the nodes make of them:
 * source text, copies, fill prices and the line-by-line dump. Parents own their children through
 * unique pointers, while names and calls also refer to a script object that is declared before
 * them. Where a test must recognise a node after handing it over, it keeps the raw pointer, which
 * stays valid because moving the owner does not move the node.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "script/el_nodes.h"
#include "tests/script/script_test_support.h"
#include "script/el_orders.h"
#include "script/el_script.h"

namespace script {
namespace {



// The target is looked up in s, so s has to outlive the node. Names come out in upper case: "a"
// with 1 reads "A = 1".
std::unique_ptr<ELang_Assignment> Assign(ELang_Script& s, const char* name, double v) {
  return std::make_unique<ELang_Assignment>(std::make_unique<ELang_NameRef>(&s, name), Num(v));
}

TEST(ScriptNodes, LiteralTexts) {
  struct Case {
    EL_NodePtr node;
    std::string text;
  };
  // Cases are pushed one at a time because each owns its node; an initializer list would have to
  // copy them.
  std::vector<Case> cases;
  cases.push_back({Num(3), "3"});
  cases.push_back({Num(2.5), "2.5"});
  cases.push_back({Num(-1), "-1"});
  // Whole numbers of this size are written out in full, but 1e20 already takes the exponent form.
  cases.push_back({Num(1e15), "1000000000000000"});
  cases.push_back({Num(1e20), "1e+20"});
  cases.push_back({Num(1e300), "1e+300"});
  cases.push_back({std::make_unique<ELang_BoolLiteral>(true), "True"});
  // Inner quotes are written as they are, without an escape.
  cases.push_back({std::make_unique<ELang_StringLiteral>("say \"hi\""), "\"say \"hi\"\""});
  cases.push_back({std::make_unique<ELang_ParamType>(13), "NumericArrayRef"});
  // An id with no type name falls back to the class name between question marks instead of
  // throwing.
  cases.push_back({std::make_unique<ELang_ParamType>(16), "?ELang_ParamType?"});
  // The parentheses come from the tree's shape: the sum is an operand of the product, and without
  // them the text would read as 1 + 2 * 3.
  cases.push_back({std::make_unique<ELang_BinaryOp>(
                       EL_OpMultiply, std::make_unique<ELang_BinaryOp>(EL_OpAdd, Num(1), Num(2)), Num(3)),
                   "(1 + 2) * 3"});
  // The first argument picks the form: 0 writes a minus sign before the operand, 1 writes POINTS
  // after it.
  cases.push_back({std::make_unique<ELang_Points>(0, Num(2)), "-2"});
  cases.push_back({std::make_unique<ELang_Points>(1, Num(2)), "2 POINTS"});
  for (const auto& c : cases) EXPECT_EQ(c.node->ToSource(), c.text);

  EL_RunState state;
  ELang_BoolLiteral yes(true), no(false);
  EXPECT_EQ(yes.GetNumber(state, 0, nullptr), 1);
  EXPECT_EQ(no.GetNumber(state, 0, nullptr), 0);
  // The literal throws when asked for the wrong type, and ErrorText turns the exception into its
  // message.
  EXPECT_EQ(ErrorText([&] { ELang_NumericLiteral(1).GetString(state, 0, nullptr); }), "Wrong Exp Type");
  EXPECT_EQ(ErrorText([] { ELang_ParamType(1).NeedHistory(); }), "ParamType can't be series");
}

TEST(ScriptNodes, ClonesCompareEqual) {
  ELang_Script script("T");
  std::vector<EL_NodePtr> nodes;
  nodes.push_back(Num(1));
  nodes.push_back(std::make_unique<ELang_ParamType>(4));
  nodes.push_back(std::make_unique<ELang_ShiftedExpression>(Num(1), Num(2)));
  nodes.push_back(std::make_unique<ELang_OrderTiming>(EL_NodeThisBarOnClose));
  nodes.push_back(std::make_unique<ELang_OrderTiming>(EL_NodeNextBarAtMarket));
  nodes.push_back(std::make_unique<ELang_OrderTiming>(EL_NodeOrHigher, Num(1.25)));
  nodes.push_back(Assign(script, "x", 2));
  for (const auto& n : nodes) {
    auto copy = n->Clone(&script);
    EXPECT_TRUE(n->IsEqual(copy.get())) << n->ToSource();
  }
  // Equality goes by content, not identity: a separate literal with the same value matches, one
  // with 2 does not.
  EXPECT_TRUE(ELang_NumericLiteral(1).IsEqual(nodes[0].get()));
  EXPECT_FALSE(ELang_NumericLiteral(2).IsEqual(nodes[0].get()));
  // These two timings carry no price and differ only in their kind, which is enough to make them
  // unequal.
  EXPECT_FALSE(nodes[3]->IsEqual(nodes[4].get()));
}

TEST(ScriptNodes, OrderTextsAndFills) {
  ELang_TradeOrder buy(EL_NodeBuy, "Brk", std::make_unique<ELang_OrderTiming>(EL_NodeNextBarAtMarket),
                       std::make_unique<ELang_Quantity>(Num(2), false));
  EXPECT_EQ(buy.ToSource(), "Buy ('Brk') 2 Lots Next Bar at Market");
  ELang_TradeOrder stop(EL_NodeBuy, "Break", std::make_unique<ELang_OrderTiming>(EL_NodeOrHigher, Num(1.25)),
                        std::make_unique<ELang_Quantity>(Num(2), false));
  EXPECT_EQ(stop.ToSource(), "Buy ('Break') 2 Lots Next Bar at 1.25 Or Higher");
  // A missing timing is written as "This Bar on Close", and a quantity built with true adds
  // "Total" after "Lots".
  ELang_TradeOrder exit(EL_NodeExitLong, "X", nullptr, std::make_unique<ELang_Quantity>(Num(1), true), "Brk");
  EXPECT_EQ(exit.ToSource(), "ExitLong ('X') From Entry ('Brk') 1 Lots Total This Bar on Close");
  // A copy keeps the entry it exits from; exits from different entries differ.
  const auto copy = exit.Clone(nullptr);
  EXPECT_EQ(static_cast<const ELang_TradeOrder&>(*copy).FromEntry(), "Brk");
  EXPECT_TRUE(exit.IsEqual(copy.get()));
  ELang_TradeOrder other(EL_NodeExitLong, "X", nullptr, std::make_unique<ELang_Quantity>(Num(1), true), "Other");
  EXPECT_FALSE(exit.IsEqual(&other));
  ELang_TradeOrder exitShort(EL_NodeExitShort, "S", std::make_unique<ELang_OrderTiming>(EL_NodeNextBarAtMarket),
                             std::make_unique<ELang_Quantity>(Num(1), true), "E");
  EXPECT_EQ(exitShort.ToSource(), "ExitShort ('S') From Entry ('E') 1 Lots Total Next Bar at Market");
  // The third argument turns "at" into "At$" in the text.
  ELang_OrderTiming lower(EL_NodeOrLower, Num(3), true);
  EXPECT_EQ(lower.ToSource(), "Next Bar At$ 3 Or Lower");

  // a and b are the lower and upper end of the price range. Kind 38 at price 10 fills at 10 within
  // 9 to 11, at 12 when the range starts above it (12 to 13), and not at all within 8 to 9. Kind
  // 37 mirrors this: 7 to 8 fills at 8, and 11 to 12 does not fill. Prices of 0 and NaN do not
  // fill in the rows given.
  struct Fill {
    int kind;
    double price, a, b;
    bool fills;
    double at;
  } fills[] = {
      {38, 10, 9, 11, true, 10},  {38, 10, 12, 13, true, 12}, {38, 10, 8, 9, false, 0},
      {38, 0, 9, 11, false, 0},   {37, 10, 9, 11, true, 10},  {37, 10, 7, 8, true, 8},
      {37, 10, 11, 12, false, 0}, {37, std::nan(""), 1, 20, false, 0}, {35, 10, 1, 2, true, -1},
  };
  for (const auto& f : fills) {
    // The start value -1 is also the expected price of the kind 35 row: that order fills but
    // leaves the price untouched.
    double at = -1;
    EXPECT_EQ(ELang_OrderTiming(f.kind, Num(f.price)).CanFill(f.a, f.b, f.price, at), f.fills) << f.kind << " " << f.a;
    if (f.fills) {
      EXPECT_EQ(at, f.at) << f.kind << " " << f.a;
    }
  }
}

TEST(ScriptNodes, TreeDump) {
  ELang_Script script("T");
  auto a = Assign(script, "a", 1);
  auto b = Assign(script, "b", 2);
  // Taken before the moves below, since a and b are null afterwards.
  const ELang_Node* aNode = a.get();
  const ELang_Node* bNode = b.get();
  ELang_IfThenElse ifNode(std::make_unique<ELang_NameRef>(&script, "c"), std::move(a), std::move(b));
  EL_TreeDump tree;
  ifNode.Dump(tree, 0);
  EXPECT_EQ(tree.lines, (std::vector<std::string>{"IF C", "THEN", "A = 1", "ELSE", "B = 2"}));
  // THEN and ELSE stand on the level of IF, and only the branches go one deeper.
  EXPECT_EQ(tree.levels, (std::vector<int>{0, 0, 1, 0, 1}));
  EXPECT_EQ(tree.lineOfNode[aNode], 2);
  EXPECT_EQ(tree.lineOfNode[bNode], 4);
  EXPECT_EQ(tree.lineOfNode[&ifNode], 0);
  EXPECT_EQ(ifNode.ToSource(), "IF C THEN\n\tA = 1\nELSE\n\tB = 2");

  ELang_While loop(std::make_unique<ELang_BoolLiteral>(true), nullptr);
  EL_TreeDump single;
  loop.Dump(single, 3);
  EXPECT_EQ(single.lines, std::vector<std::string>{"WHILE True"});

  // An empty label adds no line but maps the node to the line before.
  ELang_StringLiteral empty("");
  EL_TreeDump mapped;
  mapped.AddLine(nullptr, "first", 0);
  // A block normally dumps its own BEGIN and END lines, as the loop below shows. This one goes
  // back to the base class's dump to reach the empty-label case.
  struct Silent : ELang_Block {
    std::string Label() const override { return ""; }
    void Dump(EL_TreeDump& t, int level) const override { ELang_Node::Dump(t, level); }
  } silent;
  silent.Dump(mapped, 1);
  EXPECT_EQ(mapped.lines.size(), 1u);
  EXPECT_EQ(mapped.lineOfNode[&silent], 0);

  auto body = std::make_unique<ELang_Block>();
  body->Add(Assign(script, "x", 1));
  // Ownership is let go here only to keep the pointer, and the next statement takes it back.
  auto* start = Assign(script, "i", 1).release();
  ELang_ForTo forLoop(std::unique_ptr<ELang_Assignment>(start), Num(10), std::move(body));
  EL_TreeDump loops;
  forLoop.Dump(loops, 0);
  EXPECT_EQ(loops.lines, (std::vector<std::string>{"FOR I = 1 TO 10", "BEGIN", "X = 1", "END"}));
  EXPECT_EQ(loops.lineOfNode[start], 0);
  // Statements inside a block end with a semicolon, unlike the bare IF branches above.
  EXPECT_EQ(forLoop.ToSource(), "FOR I = 1 TO 10\nBEGIN\n\tX = 1;\nEND");
}

TEST(ScriptNodes, NameReferencesAndScriptText) {
  ELang_NameRef orphan(nullptr, "x");
  // Without a script the lookup answers null and does not throw.
  EXPECT_EQ(orphan.Variable(), nullptr);
  EXPECT_EQ(orphan.ArrayDims(), nullptr);

  ELang_Script script("Ind");
  script.DeclareInput("Length", Num(14));
  script.DeclareVariable("Avg", Num(0), EL_TypeNumber, false);
  auto ref = std::make_unique<ELang_NameRef>(&script, "avg");
  ref->SetDisplacement(Num(1));
  std::vector<EL_ExprPtr> idx;
  // Neither i nor j is declared in the script; building the reference and writing its text does
  // not need them to resolve.
  idx.push_back(std::make_unique<ELang_NameRef>(&script, "i"));
  idx.push_back(std::make_unique<ELang_NameRef>(&script, "j"));
  auto list = std::make_unique<EL_IndexList>(std::move(idx));
  // The list is passed by reference so that a refusal can leave it with the caller: success
  // empties it, while the second attempt, on a reference that already has indices, returns false
  // and keeps it.
  EXPECT_TRUE(ref->TakeIndexList(list));
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(ref->ToSource(), "AVG[I,J][1]");
  auto second = std::make_unique<EL_IndexList>();
  EXPECT_FALSE(ref->TakeIndexList(second));
  EXPECT_NE(second, nullptr);

  auto call = std::make_unique<ELang_FunctionCall>("Average");
  call->AddArg(std::make_unique<ELang_NameRef>(&script, "Close"));
  call->AddArg(Num(14));
  call->SetDisplacement(Num(1));
  script.RegisterCall(call.get());
  // A call writes its displacement before the arguments, whereas a name writes it after its
  // indices, as in AVG[I,J][1].
  EXPECT_EQ(call->ToSource(), "AVERAGE[1](CLOSE, 14)");

  auto body = std::make_unique<ELang_Block>();
  body->Add(std::make_unique<ELang_Assignment>(std::make_unique<ELang_NameRef>(&script, "Avg"), std::move(call)));
  script.SetBody(std::move(body));
  EXPECT_EQ(script.ToSource(),
            "Inputs: LENGTH(14);\nVariables: AVG(0);\nBEGIN\n\tAVG = AVERAGE[1](CLOSE, 14);\nEND");

  auto copy = script.CloneScript();
  EXPECT_TRUE(script.IsEqual(copy.get()));
  EXPECT_EQ(copy->Calls().size(), 1u);
  // The copy registers its own call node. Sharing the original's would leave a dangling pointer
  // once either script was destroyed.
  EXPECT_NE(copy->Calls()[0], script.Calls()[0]);
  EXPECT_EQ(copy->ToSource(), script.ToSource());
  EL_TreeDump tree;
  script.Dump(tree, 0);
  // BEGIN, the assignment and END make up the whole dump; inputs and variables add no lines.
  EXPECT_EQ(tree.levels, (std::vector<int>{1, 2, 1}));
}

}  // namespace
}  // namespace script
