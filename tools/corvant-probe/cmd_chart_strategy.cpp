// corvant-probe chart strategy: a trading strategy placed on a headless chart
// (from its name, as the chart's strategy command places it, or from a saved
// chart's element), its back-test run over a bars file, later bars delivered
// live; then its trade events, the orders it submitted and its element.
// With session options its live orders go to the real order entry.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/strategy_order_registry.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/program_messages.h"
#include "platform/ui/window_messages.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "script/el_exceptions.h"
#include "strategy/stand_in_script_chart.h"
#include "strategy/trade_records.h"
#include "strategy/trading_strategy.h"
#include "tools/corvant-probe/bars_file.h"
#include "tools/corvant-probe/chart_script_host.h"
#include "tools/corvant-probe/probe.h"
#include "tools/corvant-probe/probe_session.h"
#include "trading/core/strategy_orders.h"

namespace {

constexpr const char* kName = "chart strategy";
namespace ui = platform::ui;

int Fail(const std::string& why, int code) {
  std::fprintf(stderr, "corvant-probe %s: %s\n", kName, why.c_str());
  return code;
}

const XML_Parser::Tag* FindElement(const XML_Parser::Tag* tag, const char* name) {
  if (!tag) return nullptr;
  if (std::string(tag->GetName()) == name) return tag;
  for (int i = 0; i < tag->GetChildCount(); ++i)
    if (const XML_Parser::Tag* found = FindElement(tag->GetChild(i), name)) return found;
  return nullptr;
}

// Prints every order the strategy submits; with a session it goes to order
// entry, else nothing is sent and the id is drawn as order entry would (and
// a batch of them is told as order entry would count it: those it would
// send).
class ProbeOrders : public StrategyOrderSink {
 public:
  ProbeOrders(bool session, int waitMs) : m_session(session) {
    if (waitMs > 0) m_context.timeoutMs = waitMs;
  }
  int SubmitStrategyOrder(const StrategyOrderRequest& request, bool automatic, int closes) override {
    Gpp_StrategyOrderRegistry& registry = Gpp_StrategyOrderRegistry::Global();
    const bool goes = closes < 0 || registry.tradeIdOf(closes) != 0;
    const int id = m_session ? trading::SubmitStrategyOrder(trading::FromStrategy(request), automatic, closes, m_context)
                             : registry.newOrderId();
    if (goes) m_wouldGo.push_back(id);
    std::printf("submit %s %d close=%d auto=%d sent=%d -> %d\n", request.side ? "buy" : "sell", request.quantity,
                closes, automatic ? 1 : 0, m_session && goes ? 1 : 0, id);
    return id;
  }
  void TellAfterOrders(const StrategyOrderRequest& request, const std::vector<int>& ids,
                       std::function<std::string(int went, int waiting)> text,
                       std::function<std::string(int went, int of)> rest) override {
    if (m_session) {
      trading::TellAfterOrders(trading::FromStrategy(request), ids, std::move(text), std::move(rest), m_context);
      return;
    }
    const auto went = std::count_if(ids.begin(), ids.end(), [this](int id) {
      return std::find(m_wouldGo.begin(), m_wouldGo.end(), id) != m_wouldGo.end();
    });
    StrategyOrderSink::TellAfterOrders(
        request, {}, [&text, went](int, int) { return text(static_cast<int>(went), 0); }, {});
  }
  // With a session what was kept with the strategy's element is bound and
  // watched again at its first run, as the terminal does at its start.
  std::vector<int> AdoptHeldTrades(const StrategyOrderRequest& request,
                                   const std::vector<Gpp_HeldOrder>& kept) override {
    if (!m_session) return {};
    const std::vector<int> ids = trading::AdoptHeldTrades(trading::FromStrategy(request), kept, m_context);
    for (std::size_t i = 0; i < ids.size(); ++i)
      std::printf("held %d -> %d\n", kept[i].proof.trade, ids[i]);
    return ids;
  }
  std::optional<Gpp_TradeProof> HeldTradeOf(int orderId) override { return m_context.registry->proofOf(orderId); }
  std::vector<Gpp_HeldOrder> OrdersInFlight(const StrategyOrderRequest& request) override {
    return m_session ? trading::OrdersInFlight(trading::FromStrategy(request), m_context) : std::vector<Gpp_HeldOrder>{};
  }
  std::int32_t AccountNumber() override { return m_session ? LogonInfo::Global().GetAccountNumber() : 0; }

 private:
  bool m_session;
  std::vector<int> m_wouldGo;  // without a session: the orders order entry would send
  trading::QuickOrderContext m_context = trading::QuickOrderContext::Program();
};

// Writes the strategy's element alone to `out` as the terminal writes it
// with its screen: whole or not at all (a killed run leaves the last one).
bool SaveElement(TradingStrategy& strategy, const std::string& out) {
  const std::string part = out + ".part";
  XML_Parser::Writer writer;
  if (!writer.Open(part)) return false;
  strategy.saveXML(writer);
  if (!writer.Close()) return false;
  std::error_code error;
  std::filesystem::rename(part, out, error);
  return !error;
}

void PrintEvents(const TradingStrategy& strategy) {
  const PositionBook* book = strategy.Book();
  if (!book) return;
  for (const StrategyTradeEvent* event : book->Events()) {
    const StrategyEntry* entry = event->AsEntry();
    const StrategyExit* exit = event->AsExit();
    std::printf("%s %d %s %s %d %d live=%d order=%d\n", entry ? "entry" : "exit", event->Bar(), event->Name().c_str(),
                platform::text::FormatC("%g", event->Price()).c_str(), exit ? exit->ClosedQuantity() : event->Quantity(),
                event->NetAfter(), event->LiveOrder() ? 1 : 0, entry ? entry->OrderId() : 0);
  }
}

int Strategy(const probe::Args& args) {
  std::vector<std::string> valued = {"--bars",      "--period",   "--input",     "--xml",
                                     "--save",      "--live-from", "--catch-up", "--instrument", "--wait",
                                     "--bar-ms"};
  valued.insert(valued.end(), probe::kSessionOptions.begin(), probe::kSessionOptions.end());
  const auto rest = probe::Positional(args, valued);
  const std::string xmlPath = probe::Option(args, "--xml");
  const std::string barsPath = probe::Option(args, "--bars");
  if (barsPath.empty() || rest.size() > 1 || (rest.empty() && xmlPath.empty())) return probe::Usage(kName);
  std::vector<Gpp_Bar> bars;
  std::string error;
  if (!probe::ReadBarsFile(barsPath, bars, error)) return Fail(error, 1);
  const long long liveFrom = probe::IntOption(args, "--live-from", -1);
  if (probe::HasFlag(args, "--live-from") && (liveFrom < 0 || liveFrom > static_cast<long long>(bars.size())))
    return Fail("--live-from wants a bar count of the file", 2);
  const long long catchUp = probe::IntOption(args, "--catch-up", 0);
  if (probe::HasFlag(args, "--catch-up") &&
      (liveFrom < 0 || catchUp < 0 || liveFrom + catchUp > static_cast<long long>(bars.size())))
    return Fail("--catch-up wants --live-from and a bar count of the file after it", 2);
  const long long barMs = probe::IntOption(args, "--bar-ms", 0);
  if (probe::HasFlag(args, "--bar-ms") && (liveFrom < 0 || barMs < 0 || barMs > 3600000))
    return Fail("--bar-ms wants --live-from and milliseconds up to an hour", 2);
  const long long waitMs = probe::IntOption(args, "--wait", 0);
  if (waitMs < 0 || waitMs > 3600000) return Fail("--wait wants milliseconds up to an hour", 2);

  const bool session = probe::HasFlag(args, "--login");
  // --mode is the strategy's: the session logs on in its usual mode.
  probe::Args sessionArgs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--mode") {
      ++i;
      continue;
    }
    sessionArgs.push_back(args[i]);
  }
  if (session && !probe::LogOn(sessionArgs)) return 1;
  auto dialogs = std::make_shared<ui::ScriptedDialogs>();
  const auto previousDialogs = ui::SetDialogHandler(dialogs);
  auto loop = ui::ThreadMessageLoop::Start();
  std::atomic<int> told{0};
  // With --save the element is written each time what the strategy holds
  // or has in flight changes, as the terminal writes its screen.
  const std::string savePath = probe::Option(args, "--save");
  std::atomic<TradingStrategy*> saving{nullptr};
  const ui::WindowHandle window =
      ui::CreateWindowHandle(loop, [&told, &saving, &savePath](ui::UINT message, ui::WPARAM, ui::LPARAM) {
        if (message == trading::kStrategyOrderDone) ++told;
        if (message == ui::msg::kStrategyHeldChanged)
          if (TradingStrategy* strategy = saving.load(); strategy && strategy->HeldChangedSinceSaved())
            SaveElement(*strategy, savePath);
        return ui::LRESULT{0};
      });
  trading::SetManualStrategyOrderOpener([](const trading::StrategyOrderRequest& r, int id, int trade) {
    std::printf("dialog %s %d order=%d trade=%d\n", r.side ? "buy" : "sell", r.quantity, id, trade);
  });
  ProbeOrders orders(session, static_cast<int>(waitMs));
  StrategyOrderSink* previousSink = Gpp_SetStrategyOrderSink(&orders);

  int status = 0;
  {
    probe::ChartScriptHost chart(args, bars, liveFrom);
    chart.chart().host().windowHandle = window;
    chart.chart().host().instrumentId = static_cast<std::int32_t>(probe::IntOption(args, "--instrument", 1));
    std::unique_ptr<XML_Parser::Tag> root;
    TradingStrategy* strategy = nullptr;
    try {
      if (!xmlPath.empty()) {
        root.reset(XML_Parser::Parser().ParseFile(xmlPath));
        const XML_Parser::Tag* element = FindElement(root.get(), "TradingStrategy");
        if (!element) throw script::EL_DeserializationError();
        strategy = chart.loadStrategy(element, error);
      } else {
        strategy = chart.insertStrategy(rest[0], error, !probe::HasFlag(args, "--no-run"));
      }
    } catch (const script::EL_DeserializationError&) {
      error = "cannot load strategy " + (rest.empty() ? xmlPath : rest[0]);
    }
    if (!strategy) {
      status = Fail(error, 1);
    } else {
      if (strategy->dormant()) std::printf("not run: %s\n", strategy->notLoadedText().c_str());
      if (!savePath.empty() && !strategy->dormant()) saving = strategy;
      if (!probe::HasFlag(args, "--no-run")) {
        // A saved chart's strategy runs with the chart's data reload; one
        // placed by name already runs since its sheet was confirmed.
        if (!xmlPath.empty()) chart.chart().reload();
        strategy->WaitForRun();
        strategy->waitForOptimization();
        if (probe::HasFlag(args, "--live-from")) {
          // The --catch-up bars come in one update, as those that closed
          // while no data came; the others one by one.
          std::size_t i = static_cast<std::size_t>(liveFrom);
          if (catchUp > 0) {
            const auto first = bars.begin() + static_cast<std::ptrdiff_t>(i);
            chart.chart().append(std::vector<Gpp_Bar>(first, first + static_cast<std::ptrdiff_t>(catchUp)));
            i += static_cast<std::size_t>(catchUp);
          }
          // With --bar-ms each live bar comes that long after the one before,
          // as a chart's bars do: what order entry does meanwhile (an entry's
          // fill, a trade changed at the server) comes between them.
          for (bool first = catchUp == 0; i < bars.size(); ++i, first = false) {
            if (!first && barMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(barMs));
            chart.chart().append(bars[i]);
          }
          std::printf("shift %d\n", strategy->RunShift());
        }
      }
      if (probe::HasFlag(args, "--events")) PrintEvents(*strategy);
      // The automatic orders in flight end (and tell the window) first.
      // (an order whose answer is lost is looked up on the server after it)
      trading::QuickOrderThread::WaitForAll(static_cast<int>(waitMs > 0 ? 3 * waitMs : 30000) + 35000);
      ui::WaitForPostedNotices(5000);
      if (probe::HasFlag(args, "--save")) {
        saving = nullptr;
        ui::SendMessage(window, 0, 0, 0);  // a write under way has ended
        if (!SaveElement(*strategy, savePath)) status = Fail("cannot write " + savePath, 1);
      }
    }
  }
  Gpp_SetStrategyOrderSink(previousSink);
  trading::SetManualStrategyOrderOpener(nullptr);
  ui::DestroyWindowHandle(window);
  loop->Stop();
  if (probe::HasFlag(args, "--events")) std::printf("wm_user_225 %d\n", told.load());
  for (const auto& box : dialogs->Records()) std::printf("box: %s: %s\n", box.caption.c_str(), box.text.c_str());
  ui::SetDialogHandler(previousDialogs);
  if (session) SessionManager::Global().Disconnect();
  return status;
}

}  // namespace

PROBE_COMMAND(kName,
              "NAME|--xml IN --bars FILE.csv [--period M] [--input SIGNAL.NAME=VALUE]... [--no-run] [--save OUT] "
              "[--mode N] [--live-from N [--catch-up K] [--bar-ms MS]] [" PROBE_SESSION_OPTIONS
              " --instrument ID [--wait MS]] [--events] [--function-dir DIR] "
              "[--files-dir DIR]",
              Strategy);
