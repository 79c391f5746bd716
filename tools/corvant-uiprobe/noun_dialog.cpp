// corvant-uiprobe dialog NAME [ARGS]: dispatches to the dialog registered
// under NAME.
#include <cstdio>
#include <map>

#include "tools/corvant-uiprobe/dialog_nouns.h"

namespace uiprobe {
namespace {

std::map<std::string, DialogNoun>& Dialogs() {
  static std::map<std::string, DialogNoun> dialogs;
  return dialogs;
}

int RunDialog(Session& session) {
  const Args& args = session.args();
  const auto it = args.empty() ? Dialogs().end() : Dialogs().find(args[0]);
  if (it == Dialogs().end()) return UsageError("dialog", args.empty() ? "which dialog?" : "no dialog " + args[0]);
  Session inner(Args(args.begin() + 1, args.end()), session.options());
  return it->second.run(inner);
}

}  // namespace

bool RegisterDialog(const DialogNoun& dialog) {
  Dialogs()[dialog.name] = dialog;
  return true;
}

UIPROBE_NOUN("dialog", "NAME [ARGS] (login, connection, ...)", RunDialog);

}  // namespace uiprobe
