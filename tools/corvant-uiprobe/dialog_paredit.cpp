// corvant-uiprobe dialog paredit: a strategy input's parameter dialog over a
// name and a text; after OK it prints result=TEXT, else result=none.
#include <cstdio>

#include "strategy/ui/dlg_strategy_paredit.h"
#include "tools/corvant-uiprobe/dialog_nouns.h"

namespace uiprobe {
namespace {

int RunParEdit(Session& session) {
  const Args& a = session.args();
  auto* dialog = new Dlg_Strategy_ParEdit(Option(a, "--name", "LEN"), Option(a, "--text"));
  const int rc = session.Present(dialog);
  if (dialog->result() == QDialog::Accepted)
    std::printf("result=%s\n", dialog->ResultText().c_str());
  else
    std::printf("result=none\n");
  delete dialog;
  return rc;
}

}  // namespace

UIPROBE_DIALOG("paredit", "--name NAME --text TEXT: a strategy input's parameter dialog; after OK prints "
               "result=TEXT, else result=none",
               RunParEdit);

}  // namespace uiprobe
