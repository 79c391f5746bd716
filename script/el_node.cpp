/*
 * Supplies the fallbacks of the script tree's nodes: a one-line dump, value getters that throw for
 * a type the node doesn't provide, and helpers that accept a null node.
 */
#include "script/el_node.h"

#include <cmath>

#include "platform/text/text.h"

namespace script {

void EL_TreeDump::AddLine(const ELang_Node* node, const std::string& text, int level) {
  if (!text.empty()) {
    lines.push_back(text);
    levels.push_back(level);
  }
  // A node with empty text adds no line and is mapped to the last one present, or to -1 when there
  // is none.
  if (node) lineOfNode[node] = static_cast<int>(lines.size()) - 1;
}

void ELang_Node::Dump(EL_TreeDump& tree, int level) const { tree.AddLine(this, Label(), level); }

void EL_ThrowWrongType() { throw EL_Exception_ExecutionError("Wrong Exp Type"); }

double ELang_Expression::GetNumber(EL_RunState&, int, EL_IndexList*) { EL_ThrowWrongType(); }
std::string ELang_Expression::GetString(EL_RunState&, int, EL_IndexList*) { EL_ThrowWrongType(); }
bool ELang_Expression::GetBool(EL_RunState&, int, EL_IndexList*) { EL_ThrowWrongType(); }
void ELang_Expression::GetNumbers(EL_RunState& state, int barsAgo, int count, double* out) {
  // With barsAgo 2 and count 3 this asks for 2, 3 and 4, in that order.
  for (int i = 0; i < count; ++i) out[i] = GetNumber(state, barsAgo + i, nullptr);
}

bool EL_NodesEqual(const ELang_Node* a, const ELang_Node* b) {
  // Two null nodes are equal; a null and a real one are not.
  if (!a || !b) return a == b;
  return a->IsEqual(b);
}

std::size_t EL_NodeHash(const ELang_Node* node) { return node ? node->Hash() : 0x5bd1e995u; }

std::string EL_SourceOf(const ELang_Node* node) { return node ? node->ToSource() : std::string(); }

// The 9.2e18 bound stays below 2^63, keeping the cast defined: 3.0 gives "3", 0.5 gives "0.5",
// 1e19 gives "1e+19".
std::string EL_NumberSourceText(double value) {
  // Whole numbers print without a fraction; "%d" would be undefined past the
  // int range, so those large ones print as whole 64-bit numbers or "%g".
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.2e18)
    return platform::text::FormatC("%lld", static_cast<long long>(value));
  return platform::text::FormatC("%g", value);
}

}  // namespace script
