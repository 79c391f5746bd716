// corvant-uiprobe dialog NAME [ARGS]: dispatches to the dialog registered
// under NAME.
#include <cstdio>
#include <map>

#include "tools/corvant-uiprobe/dialog_nouns.h"

namespace uiprobe {
namespace {

constexpr const char* kUsage = "NAME [ARGS] (login, connection, ...)";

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

// The usage of the dialog the arguments name, for main() to check the
// options against: its name is their first word that is neither an option
// nor a common option's value.
std::string DialogUsage(const Args& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string name = cli::OptionName(args[i]);
    if (name.empty()) {
      if (const auto it = Dialogs().find(args[i]); it != Dialogs().end()) return it->first + " " + it->second.usage;
    } else if (name == args[i] && cli::TakesValue(kCommonUsage, name)) {
      ++i;
    }
  }
  return kUsage;
}

}  // namespace

bool RegisterDialog(const DialogNoun& dialog) {
  Dialogs()[dialog.name] = dialog;
  return true;
}

const bool kDialogRegistered = RegisterNoun({"dialog", kUsage, RunDialog, DialogUsage});

}  // namespace uiprobe
