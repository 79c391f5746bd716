#pragma once
// Helpers shared by the script tests.
#include <functional>
#include <memory>
#include <string>

#include "script/el_exceptions.h"
#include "script/el_nodes.h"

namespace script {

inline EL_ExprPtr Num(double v) { return std::make_unique<ELang_NumericLiteral>(v); }

// The message of the execution error `f` throws, or "(no error)".
inline std::string ErrorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const EL_Exception_ExecutionError& e) {
    return e.Message();
  }
  return "(no error)";
}

}  // namespace script
