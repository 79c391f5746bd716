// corvant-probe order ticket: the order window's model driven by a list of
// actions against a server, each action waiting for the server's answer.
// Prints every state change and log line, then the controls shown and
// enabled.
#include <chrono>
#include <clocale>
#include <ctime>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "data/client_data.h"
#include "data/instrument_list.h"
#include "platform/text/text.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "tools/corvant-probe/probe.h"
#include "tools/corvant-probe/probe_session.h"
#include "trading/core/latest_prices.h"
#include "trading/core/order_ticket.h"
#include "trading/core/strategy_order_registry.h"
#include "trading/core/ticket_clock.h"

namespace {

using namespace trading;

// Answers of the workers, waiting to be handled on the probe's thread.
class AnswerQueue {
 public:
  // Called from the worker threads through context.post. The answer is only stored here and runs
  // later, inside Deliver.
  void Post(std::function<void()> answer) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_answers.push_back(std::move(answer));
    m_ready.notify_all();
  }
  // Handles what came; with a wait, first waits up to `ms` for something.
  void Deliver(int ms = 0) {
    std::deque<std::function<void()>> answers;
    {
      std::unique_lock<std::mutex> guard(m_lock);
      // The condition is tested before sleeping and after each wake-up, so an answer posted
      // earlier is not waited for and a spurious wake-up does not end the wait.
      if (ms > 0) m_ready.wait_for(guard, std::chrono::milliseconds(ms), [this] { return !m_answers.empty(); });
      // The whole batch is taken out under the lock and run after it is released, so an answer may
      // itself post another without blocking on the mutex. That one stays queued until the next
      // Deliver.
      answers.swap(m_answers);
    }
    for (auto& answer : answers) answer();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_ready;
  std::deque<std::function<void()>> m_answers;
};

// Seconds pass when the probe says; the log shows the real time.
class ProbeClock : public ManualTicketClock {
 public:
  std::tm LocalNow() const override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the caller's own struct, so no static buffer is shared with the worker threads.
    localtime_r(&now, &local);
    return local;
  }
};

// The two states are listed independently, so a hidden control can still appear as enabled. Each
// id brings its own leading space, and an empty list leaves the bare label.
void PrintControls(const OrderTicket& ticket) {
  std::string shown, enabled;
  for (int id : ticket_ctl::All()) {
    if (ticket.control(id).shown) shown += " " + std::to_string(id);
    if (ticket.control(id).enabled) enabled += " " + std::to_string(id);
  }
  std::printf("shown:%s\nenabled:%s\n", shown.c_str(), enabled.c_str());
}

// Exits with 2 for an unknown action and with 1 when the logon fails or there is no instrument to
// trade. Otherwise it exits with 0, and the order's fate is in the printed state and result.
int Run(const probe::Args& args) {
  std::setlocale(LC_ALL, "");
  std::vector<std::string> valued = probe::kSessionOptions;
  // --pending carries a price here, while the order command treats it as a plain flag. The option
  // --wait is a time-out and is distinct from the action wait.
  for (const char* name : {"--instrument", "--amount", "--pending", "--tick-ms", "--wait"}) valued.emplace_back(name);
  const probe::Args actions = probe::Positional(args, valued);
  const long long instrument = probe::IntOption(args, "--instrument", 0);
  const long long amount = probe::IntOption(args, "--amount", 0);
  const long long tickMs = probe::IntOption(args, "--tick-ms", 1000);
  const long long waitMs = probe::IntOption(args, "--wait", 0);
  if (instrument < 0 || amount < 0 || tickMs < 0 || waitMs < 0 || waitMs > 300000) return probe::Usage("order ticket");
  if (!probe::LogOn(args)) return 1;

  SessionManager& session = SessionManager::Global();
  InstrumentList instruments;
  // Not fatal by itself: the ticket is still built, and its IsValid decides whether there is
  // anything to trade.
  if (!instruments.LoadFromServer(session)) std::printf("instruments: none came\n");
  instruments.ServeTickPips();  // the rates' prices are read in the instruments' pips

  // The queue, the clock and the workers are declared before the ticket and so outlive it; the
  // context given to it points at them.
  AnswerQueue queue;
  ProbeClock clock;
  std::vector<std::thread> workers;
  OrderTicketContext context;
  context.session = &session;
  context.instruments = &instruments;
  context.lotUnits = [&instruments](int id) {
    return ClientData::LotUnits(instruments, id, LogonInfo::Global().IsTenLotKind());
  };
  context.formatBidAsk = [&instruments](int id, std::string& bid, std::string& ask) {
    return AskLatestPrices(SessionManager::Global(), instruments, id, bid, ask);
  };
  context.accountText = LogonInfo::Global().AccountText();
  context.registry = &Gpp_StrategyOrderRegistry::Global();
  // Each piece of work gets a thread of its own, kept so that it can be joined at the end.
  // Destroying a thread that is still joinable would terminate the program.
  context.execute = [&workers](std::function<void()> work) { workers.emplace_back(std::move(work)); };
  context.post = [&queue](std::function<void()> answer) { queue.Post(std::move(answer)); };
  context.clock = &clock;
  context.errorBox = [](const std::string& text) { std::printf("box: %s\n", text.c_str()); };
  // An answer that was lost asks the trading tables again: the probe runs
  // no data manager and says so instead.
  context.refreshTables = [] {
    std::printf("tables: asked again\n");
    std::fflush(stdout);
  };
  // One value for both time-outs. With 0, or without the option, the context keeps its own.
  if (waitMs > 0) context.orderTimeoutMs = context.confirmTimeoutMs = static_cast<int>(waitMs);

  OrderTicketSetup setup;
  setup.instrument = static_cast<int>(instrument);
  setup.amount = amount;
  setup.sell = probe::HasFlag(args, "--sell");
  const std::string pendingPrice = probe::Option(args, "--pending");
  setup.pending = !pendingPrice.empty();
  OrderTicket ticket(context, setup);
  if (!ticket.IsValid()) {
    std::printf("ticket: no instrument to trade\n");
    return 1;
  }
  ticket.onState = [](int from, int to) { std::printf("state %d->%d\n", from, to); };
  ticket.onLog = [](const std::string& line) { std::printf("log: %s\n", line.c_str()); };
  bool closed = false;
  ticket.onClose = [&closed] { closed = true; };
  std::printf("state %d\n", ticket.state());
  ticket.Open();
  if (setup.pending) {
    // Entered as a user would do it, after Open: first the text, then leaving the field.
    ticket.SetText(ticket_ctl::kOrderPrice, pendingPrice);
    ticket.LeaveEdit(ticket_ctl::kOrderPrice);
  }

  // After an action that sent something, its answer (the word that it went
  // out comes first).
  const auto settle = [&] {
    // Five seconds beyond the order's time-out, so that a request that times out can still deliver
    // its answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(context.orderTimeoutMs + 5000);
    // Repeats because one delivery may only move the ticket from one waiting state to the other.
    // The 1 ms added to the remaining time makes up for the truncation: with 0.4 ms left the cast
    // gives 0, and Deliver(0) would not wait at all.
    while ((ticket.state() == OrderTicket::kSent || ticket.state() == OrderTicket::kConfirming) &&
           std::chrono::steady_clock::now() < deadline)
      queue.Deliver(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         deadline - std::chrono::steady_clock::now())
                                         .count()) +
                    1);
    std::fflush(stdout);
  };
  int status = 0;
  for (std::size_t i = 0; i < actions.size() && !closed; ++i) {
    const std::string& action = actions[i];
    if (action == "buy") {
      ticket.Buy();
    } else if (action == "sell") {
      ticket.Sell();
    } else if (action == "quote") {
      ticket.Quote();
    } else if (action == "enter") {
      ticket.Enter();
    } else if (action == "ok") {
      // An action whose number is missing fails this test and is reported as unknown. Otherwise
      // ++i consumes the number, so the loop does not take it for an action.
      ticket.Ok();
    } else if ((action == "instrument" || action == "wait") && i + 1 < actions.size()) {
      const int n = platform::text::AtoI(actions[++i]);
      if (action == "instrument") {
        ticket.SelectInstrument(n);
      } else {
        // Answers that came during the sleep are handled before the clock moves on. "wait 3" with
        // --tick-ms 10 makes three countdown seconds pass in about 30 ms.
        for (int s = 0; s < n; ++s) {
          std::this_thread::sleep_for(std::chrono::milliseconds(tickMs));
          queue.Deliver();
          clock.Tick();
        }
      }
    } else {
      // Leaves the loop but not the function: the workers are still joined and the final state is
      // still printed.
      std::fprintf(stderr, "order ticket: unknown action '%s'\n", action.c_str());
      status = 2;
      break;
    }
    settle();
  }
  if (closed) std::printf("closed\n");
  // Joined before the last Deliver, so that whatever the workers still post is in the queue by
  // then.
  for (std::thread& worker : workers) worker.join();
  queue.Deliver();
  std::printf("state: %d\nresult: %d\namount: %lld\n", ticket.state(), ticket.result(), ticket.amount());
  PrintControls(ticket);
  SessionManager::Global().Disconnect();
  return status;
}

PROBE_COMMAND("order ticket",
              PROBE_SESSION_OPTIONS " --instrument ID --amount U [--sell] [--pending P] [--tick-ms MS] [--wait MS] "
              "ACTION... (buy sell quote enter ok | instrument ID | wait N: N countdown seconds; --wait: the "
              "requests' time-out; prints state A->B, log: LINE, tables: asked again, then shown: and enabled:)",
              Run);

}  // namespace
