#pragma once
// Shared by the parser's source files only.
#include <string>
#include <vector>

#include "foundation/threads/stack_room.h"
#include "script/el_parser.h"

namespace script {

// Comments and the noise words ON, AT, THE and OF.
inline bool IsSkippable(int code) {
  return code == EL_TokComment || code == 68 || code == 69 || code == 81 || code == 86;
}

// Tokens at which an expression ends without error.
inline bool IsTerminator(int code) {
  switch (code) {
    case 0: case 6: case 7: case 8: case 10: case 12: case 26: case 27: case 43: case 44:
    case 45: case 50: case 51: case 52: case 62: case 63: case 64: case 65: case 80: case 87:
      return true;
    default:
      return false;
  }
}

// An index or bars-ago bracket after a name: the expressions written in one
// pair of brackets (or TOMORROW, or "N bars ago").
struct EL_VedeRedovavuParser::Bracket {
  bool present = false;
  std::vector<EL_ExprPtr> expressions;
  int depth = 0;  // deepest expression inside
};

struct EL_VedeRedovavuParser::Operand {
  EL_ExprPtr node;
  int depth = 0;  // tree depth of the node
};

// One level of parse recursion; past EL_MaxTreeDepth, or when the thread's
// stack has no room for another level, the source is refused.
class EL_VedeRedovavuParser::Nesting {
 public:
  explicit Nesting(EL_VedeRedovavuParser& p) : m_p(p) {
    if (m_p.m_nesting >= EL_MaxTreeDepth || !foundation::StackRoomLeft()) m_p.Fail(8, m_p.Current());
    ++m_p.m_nesting;
  }
  ~Nesting() { --m_p.m_nesting; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  EL_VedeRedovavuParser& m_p;
};

}  // namespace script
