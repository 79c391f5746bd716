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
  Args own(args.begin() + 1, args.end());
  if (const std::string unknown = cli::UnknownOption(own, it->second.usage); !unknown.empty()) {
    std::fprintf(stderr, "corvant-uiprobe dialog %s: unknown option '%s'\nusage:\n  dialog %s %s\n", it->first.c_str(),
                 unknown.c_str(), it->first.c_str(), it->second.usage.c_str());
    return 2;
  }
  Session inner(std::move(own), session.options());
  return it->second.run(inner);
}

}  // namespace

bool RegisterDialog(const DialogNoun& dialog) {
  Dialogs()[dialog.name] = dialog;
  return true;
}

const bool kDialogRegistered =
    RegisterNoun({"dialog", "NAME [ARGS] (login, connection, ...)", RunDialog, /*checksItsOwnOptions=*/true});

}  // namespace uiprobe
