#pragma once
// Exceptions of the script language, thrown by value.
//
// The flow kinds carry nothing: the execution context decides per kind
// whether a bar is skipped, counted or the run ends. Only an execution
// error carries a message, and it always ends the run.
#include <cstddef>
#include <string>
#include <utility>

namespace script {

struct EL_Exception {
  virtual ~EL_Exception() = default;
};

struct EL_Exception_OutOfChart : EL_Exception {};
struct EL_Exception_BeyondTheChart : EL_Exception {};
struct EL_Exception_OutOfIndicator : EL_Exception {};
// A bar older than the history a series keeps (or a negative bar).
struct EL_Exception_OutOfHistory : EL_Exception {};
// A bar newer than the newest value stored.
struct EL_Exception_NotInHistoryYet : EL_Exception {};
// Reading before the first bar of the run.
struct EL_Exception_OutOfFunction : EL_Exception {};
// A construct the language accepts but does not support (text series, ...).
struct EL_Exception_NotImplemented : EL_Exception {};
// The host asked the run to stop; loops check for it on every pass.
struct EL_Exception_Stopped : EL_Exception {};

// The longest text a script may make; a longer one is an execution error.
inline constexpr std::size_t EL_MaxTextLength = 1 << 20;

struct EL_Exception_ExecutionError : EL_Exception {
  explicit EL_Exception_ExecutionError(std::string message) : m_message(std::move(message)) {}
  const std::string& Message() const { return m_message; }

 private:
  std::string m_message;
};

// A compiled script or library could not be written or read.
struct EL_SerializationError {};
struct EL_DeserializationError {};

}  // namespace script
