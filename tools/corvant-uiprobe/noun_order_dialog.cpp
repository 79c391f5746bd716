// corvant-uiprobe order-dialog: the order window logged on to a trading
// server (no data manager: the prices are asked of the server once), driven
// by --do steps; the buttons' answers arrive while a "wait MS" step runs.
#include <QPointer>
#include <algorithm>
#include <cstdio>

#include "data/client_data.h"
#include "protocol/proxy_settings.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "trading/core/latest_prices.h"
#include "trading/ui/open_order_dialog.h"
#include "tools/corvant-uiprobe/uiprobe.h"

namespace uiprobe {

bool LogOn(const Args& args) {
  const std::uint32_t address = ResolveHostAddress(Option(args, "--server", "127.0.0.1"));
  const long long port = IntOption(args, "--port", 2001);
  SessionManager& session = SessionManager::Global();
  if (address == 0xFFFFFFFFu || port < 1 || port > 65535 ||
      !session.SetServer(address, static_cast<std::uint16_t>(port), static_cast<int>(IntOption(args, "--timeout", 10000)))) {
    std::printf("connected: no\n");
    return false;
  }
  const bool ok = session.Logon(Option(args, "--login"), Option(args, "--password"),
                                static_cast<std::int32_t>(IntOption(args, "--mode", 0)), &LogonInfo::Global());
  std::printf("logon: %s\n", ok ? "ok" : "refused");
  return ok;
}

namespace {

int RunOrderDialog(Session& session) {
  const Args& args = session.args();
  if (!LogOn(args)) return 1;
  InstrumentList& instruments = ClientData::instance().Instruments();
  if (!instruments.LoadFromServer(SessionManager::Global())) std::printf("instruments: none came\n");
  instruments.ServeTickPips();
  trading::OrderTicketContext context = trading::OrderTicketContext::Program();
  context.formatBidAsk = [&instruments](int id, std::string& bid, std::string& ask) {
    return trading::AskLatestPrices(SessionManager::Global(), instruments, id, bid, ask);
  };
  // The order's and the confirmation's time-out, to meet a late answer soon.
  if (const long long wait = IntOption(args, "--answer-wait", 0); wait > 0)
    context.orderTimeoutMs = context.confirmTimeoutMs = static_cast<int>(std::min(wait, 300000LL));
  // No data manager runs here: an answer that was lost says it would ask
  // the trading tables again.
  context.refreshTables = [] {
    std::printf("tables: asked again\n");
    std::fflush(stdout);
  };
  QPointer<Dlg_Order> dialog =
      OpenOrderDialog(nullptr, static_cast<int>(IntOption(args, "--instrument", 0)), IntOption(args, "--amount", 0),
                      HasFlag(args, "--sell"), HasFlag(args, "--pending"), static_cast<int>(IntOption(args, "--close", 0)),
                      std::move(context), OrderDialogFeeds{});
  if (!dialog) {
    std::printf("dialog: not opened\n");
    return 0;
  }
  const int rc = session.Present(dialog);
  if (dialog) {
    std::printf("state: %d\n", dialog->Ticket().state());
    delete dialog.data();
  } else {
    std::printf("dialog: closed\n");
  }
  SessionManager::Global().Disconnect();
  return rc;
}

UIPROBE_NOUN("order-dialog",
             UIPROBE_SESSION_OPTIONS " --instrument ID [--amount U] [--sell] "
             "[--pending] [--close TRADE] [--answer-wait MS]   (steps: press 1007, wait 500 ...; --answer-wait: the "
             "order's time-out)",
             RunOrderDialog);

}  // namespace
}  // namespace uiprobe
