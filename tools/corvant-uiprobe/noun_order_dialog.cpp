// corvant-uiprobe order-dialog: the order window logged on to a trading
// server (the prices asked of the server once; the open trades from a data
// manager's trades task, as the terminal feeds them), driven by --do steps;
// the buttons' answers arrive while a "wait MS" step runs.
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <cstdio>

#include "data/account_cache_folder.h"
#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/tasks/task_params.h"
#include "data/tasks/view_task_key.h"
#include "protocol/proxy_settings.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "trading/core/latest_prices.h"
#include "trading/core/one_shot_worker.h"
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

OrderDialogFeeds TradesFeed(DataManager& manager) {
  OrderDialogFeeds feeds;
  feeds.attach = [&manager](platform::ui::WindowHandle window, bool on) {
    ViewTaskKey key(Npp_TradesParam(), task_kind::kTrades);
    on ? manager.Attach(window, std::move(key)) : manager.Detach(window, std::move(key));
  };
  return feeds;
}

namespace {

int RunOrderDialog(Session& session) {
  const Args& args = session.args();
  if (!LogOn(args)) return 1;
  InstrumentList& instruments = ClientData::instance().Instruments();
  if (!instruments.LoadFromServer(SessionManager::Global())) std::printf("instruments: none came\n");
  instruments.ServeTickPips();
  // The open trades reach the window as in the terminal: the data manager's
  // trades task sends them, and asks them again after a loss.
  SetCacheLogin(Option(args, "--login"));
  DataManager manager;
  manager.AddBuiltinTasks(platform::ui::kNoWindow);
  manager.Start();
  trading::OrderTicketContext context = trading::OrderTicketContext::Program();
  context.formatBidAsk = [&instruments](int id, std::string& bid, std::string& ask) {
    return trading::AskLatestPrices(SessionManager::Global(), instruments, id, bid, ask);
  };
  // The order's and the confirmation's time-out, to meet a late answer soon.
  if (const long long wait = IntOption(args, "--answer-wait", 0); wait > 0)
    context.orderTimeoutMs = context.confirmTimeoutMs = static_cast<int>(std::min(wait, 300000LL));
  const int idleMs = context.orderTimeoutMs + 20 * 1000;
  // An answer that was lost asks the trading tables again, and says so.
  context.refreshTables = [&manager] {
    std::printf("tables: asked again\n");
    std::fflush(stdout);
    manager.RefreshTradingTables();
  };
  QPointer<Dlg_Order> dialog =
      OpenOrderDialog(nullptr, static_cast<int>(IntOption(args, "--instrument", 0)), IntOption(args, "--amount", 0),
                      HasFlag(args, "--sell"), HasFlag(args, "--pending"), static_cast<int>(IntOption(args, "--close", 0)),
                      std::move(context), TradesFeed(manager));
  if (!dialog) {
    std::printf("dialog: not opened\n");
    manager.Shutdown();
    return 0;
  }
  // `idle`: until the window tells what became of its request (its answer,
  // what the open trades showed, or the answer lost), within the time-out
  // and the look after a loss.
  session.SetIdleWait([dialog, idleMs] {
    const bool told = QTest::qWaitFor(
        [dialog] {
          if (!dialog) return true;
          const int state = dialog->Ticket().state();
          return state != trading::OrderTicket::kSent && state != trading::OrderTicket::kConfirming;
        },
        idleMs);
    if (!told) std::printf("idle: still waiting\n");
  });
  const int rc = session.Present(dialog);
  if (dialog) {
    std::printf("state: %d\n", dialog->Ticket().state());
    delete dialog.data();
  } else {
    std::printf("dialog: closed\n");
  }
  // As the terminal closes: the window's worker tells the data manager
  // until its last step, and ends once the session is gone.
  manager.Shutdown();
  SessionManager::Global().Disconnect();
  if (!trading::WaitForOneShotWorkers(60000)) std::printf("workers: still running\n");
  return rc;
}

UIPROBE_NOUN("order-dialog",
             UIPROBE_SESSION_OPTIONS " --instrument ID [--amount U] [--sell] "
             "[--pending] [--close TRADE] [--answer-wait MS]   (steps: press 1007, wait 500, idle ...; --answer-wait: "
             "the order's time-out)",
             RunOrderDialog);

}  // namespace
}  // namespace uiprobe
