/*
 * Hands out the installed user interface, or a shared headless one while the installed pointer is
 * null.
 */
#include "strategy/script_host_ui.h"

#include <atomic>

namespace {

ScriptHostUi g_headless;
std::atomic<ScriptHostUi*> g_installed{nullptr};

}  // namespace

ScriptHostUi& Gpp_ScriptHostUi() {
  ScriptHostUi* ui = g_installed.load();
  return ui ? *ui : g_headless;
}

ScriptHostUi* Gpp_SetScriptHostUi(ScriptHostUi* ui) { return g_installed.exchange(ui); }
