// corvant-uiprobe dialog quote-export: the quote export window over the
// program folder's instruments cache ("ii.xml") and "export.cfg", its
// exporter listening as in the terminal (CORVANT_EXPORT_PORT, else 2011).
#include <cstdio>

#include "data/client_data.h"
#include "export/core/quote_exporter.h"
#include "export/ui/dlg_quote_export.h"
#include "platform/paths/paths.h"
#include "shell/core/app_profile.h"
#include "tools/corvant-uiprobe/dialog_nouns.h"

namespace uiprobe {
namespace {

int RunQuoteExport(Session& session) {
  ClientData::instance().Instruments().LoadXml(platform::paths::ProgramFolder() / "ii.xml");
  ServerSettings servers;
  ProxySettings proxy;
  ReadProfile(servers, proxy);
  QuoteExporter exporter(ClientData::instance().Instruments(), servers.addresses[0],
                         platform::paths::ProgramFolder() / "export.cfg");
  exporter.LoadConfig();
  auto* dialog = new quote_export::Dlg_QuoteExport(exporter);
  const int rc = session.Present(dialog);
  std::printf("visible=%d\n", dialog->isVisible() ? 1 : 0);
  delete dialog;
  return rc;
}

UIPROBE_DIALOG("quote-export", "", RunQuoteExport);

}  // namespace
}  // namespace uiprobe
