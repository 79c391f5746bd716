/*
 * Holds the out-of-line parts of the run state: the process-wide system scope, upper-cased names,
 * the default getters of words, and the debugger calls around functions. A run state takes the
 * scope pointer when it is constructed, so installing another scope later does not reach states
 * already made. Around a user function call DetachHook and AttachHook belong together, since the
 * first may leave the state without its hook.
 */
#include "script/el_run_state.h"

#include <atomic>

#include "platform/text/text.h"
#include "script/el_context.h"
#include "script/el_system_scope.h"
#include "script/el_word.h"

namespace script {

namespace {
std::atomic<EL_SystemScope*> g_systemScope{nullptr};
[[noreturn]] void WrongType() { throw EL_Exception_ExecutionError("Wrong Exp Type"); }
}  // namespace

EL_SystemScope* EL_GetSystemScope() {
  EL_SystemScope* scope = g_systemScope.load();
  if (scope) return scope;
  // Until a tool installs another, the process's scope is the built-ins'.
  return &EL_TheSystemScope();
}
void EL_SetSystemScope(EL_SystemScope* scope) { g_systemScope.store(scope); }

std::string EL_UpperName(std::string_view name) {
  // The scanner hands out words already upper-cased: such a name is copied
  // as it is, without decoding it character by character.
  for (const char c : name)
    if (static_cast<unsigned char>(c) >= 0x80 || (c >= 'a' && c <= 'z')) return platform::text::UpperCase(name);
  return std::string(name);
}

EL_Identifier::EL_Identifier(std::string_view text) : m_text(EL_UpperName(text)) {}

EL_Identifier& EL_Identifier::operator=(std::string_view text) {
  m_text = EL_UpperName(text);
  return *this;
}

double EL_Word::GetNumber(EL_RunState&, int, EL_IndexList*) { WrongType(); }
std::string EL_Word::GetString(EL_RunState&, int, EL_IndexList*) { WrongType(); }
bool EL_Word::GetBool(EL_RunState&, int, EL_IndexList*) { WrongType(); }
void EL_Word::GetNumbers(EL_RunState& state, int barsAgo, int count, double* out) {
  // With barsAgo 2 and count 3, out receives the values 2, 3 and 4 bars back. The caller provides
  // the room; a count of 0 writes nothing.
  for (int i = 0; i < count; ++i) out[i] = GetNumber(state, barsAgo + i, nullptr);
}

EL_RunState::EL_RunState() : m_systemScope(EL_GetSystemScope()) {}

int EL_RunState::BarCount() const { return m_chart ? m_chart->CountOfBars() : 0; }

bool EL_RunState::IsLastBar() const {
  if (m_context && m_context->m_liveLastBar) return true;
  // Bars count from 0: of 100 bars the last is 99.
  return CurrentBar() == BarCount() - 1;
}

OleDateTime EL_RunState::GetBarDateTime() const {
  return m_chart ? m_chart->GetBarDateTime(CurrentBar()) : OleDateTime();
}

EL_Word* EL_RunState::FindWord(const std::string& name) { return EL_FindWord(*this, name); }

EL_RunState& EL_RunState::ForDataStream(int stream) {
  if (stream > 1 && m_streams) return m_streams->ForStream(stream, *this);
  return *this;
}

EL_Word* EL_RunState::SetCurrentFunctionHooked(EL_Word* function, bool entering) {
  EL_Word* previous = m_function;
  m_function = function;
  std::string name;
  if (entering && function) name = function->Name();
  else if (!entering && previous) name = previous->Name();
  // The new function is already set when the hook hears of it; on leaving, the name is that of the
  // function left.
  m_hook->OnCall(*this, name, entering);
  return previous;
}

std::string EL_RunState::CurrentFunctionName() const {
  return m_function ? m_function->Name().Text() : std::string();
}

EL_DebugHook* EL_RunState::DetachHook() {
  EL_DebugHook* hook = m_hook;
  // The hook is returned even when it stays attached, so AttachHook can be given it in both cases.
  if (hook && hook->StepsOver()) m_hook = nullptr;
  return hook;
}

void EL_RunState::AttachHook(EL_Word* function, EL_DebugHook* hook) {
  m_hook = hook;
  if (m_hook) m_hook->OnReturn(*this, function);
}

void EL_RunState::NotifyError() {
  if (m_hook) m_hook->OnError();
}

}  // namespace script
