#pragma once
// corvant-uiprobe dialog NAME: one noun for the shell's dialogs; each
// dialog registers itself under its name from its own file.
#include <functional>
#include <string>

#include "shell/ui/small_controls.h"
#include "tools/corvant-uiprobe/uiprobe.h"

namespace uiprobe {

struct DialogNoun {
  std::string name;
  std::string usage;  // the arguments after the name
  std::function<int(Session&)> run;
};

bool RegisterDialog(const DialogNoun& dialog);

// A dialog that gives nothing back (it shows a text, or its answer is seen
// in its controls), as it opens.
template <class Dialog>
int RunShown(Session& session) {
  auto* dialog = new Dialog(nullptr);
  const int rc = session.Present(dialog);
  delete dialog;
  return rc;
}

// The colour popup answered from the command line: "pick:N" chooses colour
// N of the popup's grid, anything else cancels. Prints what it answers.
KColorPickBtn::PopupRunner ScriptedColorPopup(const std::string& answer);

}  // namespace uiprobe

#define UIPROBE_DIALOG(name, usage, fn) \
  static const bool UIPROBE_CONCAT(uiprobe_dialog_, __LINE__) = ::uiprobe::RegisterDialog({name, usage, fn})
