// corvant-uiprobe dialog select-instrument|access-rights: the tick view's
// choice of an instrument (the labels of the program folder's ii.xml) and
// the account's access passwords.
#include <QComboBox>
#include <cstdio>

#include "data/client_data.h"
#include "platform/paths/paths.h"
#include "tools/corvant-uiprobe/dialog_nouns.h"
#include "trading/ui/read_only_views.h"

namespace uiprobe {
namespace {

int RunSelectInstrument(Session& session) {
  ClientData::instance().Instruments().LoadXml(platform::paths::ProgramFolder() / "ii.xml");
  auto* dialog = new trading_views::Dlg_SelectInstrument(nullptr);
  const int rc = session.Present(dialog);
  if (dialog->result() == QDialog::Accepted)
    std::printf("result=%s\n", dialog->Result().c_str());
  else
    std::printf("result=none\n");
  delete dialog;
  return rc;
}


UIPROBE_DIALOG("select-instrument", "(instruments from the program folder's ii.xml): result=LABEL", RunSelectInstrument);
UIPROBE_DIALOG("access-rights", "", RunShown<trading_views::Dlg_AccountAccessRights>);

}  // namespace
}  // namespace uiprobe
