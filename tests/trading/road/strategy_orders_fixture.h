#pragma once
// Automatic strategy orders against the local dealing server: a session
// logged on to a dealer of the test's own, the chart window the orders
// tell, the notices shown, and the texts the strategies tell, with the
// times and group numbers that change from run to run masked.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "platform/net/address.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window_messages.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "tools/corvant-dealer/server/dealer.h"
#include "tests/trading/road/road_dealer.h"
#include "trading/core/order_requests.h"
#include "trading/core/order_ticket_work.h"
#include "trading/core/strategy_order_registry.h"
#include "trading/core/strategy_orders.h"
#include "trading/core/trading_queries.h"

namespace strategy_road {

using namespace trading;
namespace ui = platform::ui;
using Texts = std::vector<std::string>;

inline const char* kStrategyData = R"(
account 1001 secret number=123456 kind=10 access=0
account viewer look number=300 kind=2 access=2
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 margin=100
balance 1001 10000
)";

// Notices that name an order hold the time it went and its group number,
// which change from run to run: the expected texts write them so.
inline Texts Masked(const Texts& texts) {
  static const std::regex time("[0-9]{2}:[0-9]{2}:[0-9]{2}"), group("(номер группы )[0-9]+"),
      date("[0-9]{2}\\.[0-9]{2}\\.[0-9]{4} ");
  Texts masked;
  for (const std::string& text : texts)
    masked.push_back(std::regex_replace(
        std::regex_replace(std::regex_replace(text, date, "ДД.ММ.ГГГГ "), time, "ЧЧ:ММ:СС"), group, "$1N"));
  return masked;
}
inline std::string Entry(int lots = 10, bool buy = true) {
  return std::string("ордер на ") + (buy ? "покупку" : "продажу") + " объемом " + std::to_string(lots) +
         ", отправленный в ЧЧ:ММ:СС (номер группы N)";
}
inline std::string Close(int trade) {
  return "ордер на закрытие сделки " + std::to_string(trade) + ", отправленный в ЧЧ:ММ:СС";
}
// The name at the head of a sentence.
inline std::string Capital(const std::string& name) { return "О" + name.substr(std::string("о").size()); }
inline std::string Unknown(const std::string& order) {
  return "Нет ответа от брокера на " + order +
         ". Проверьте открытые позиции: ордер мог быть исполнен. Стратегия следит за ним до ЧЧ:ММ:СС; пока его "
         "исход не известен, она не отправит ордеров, которые от него зависят, и не откроет позиции рядом с ним.";
}
inline std::string HeldBack(const std::string& order) {
  return "Ордера стратегии ждут, пока не станет известно, исполнен ли " + order + ". Проверьте открытые позиции.";
}
inline std::string FoundFilled(const std::string& order, int trade) {
  return Capital(order) + ", исполнен: его сделка " + std::to_string(trade) + ".";
}
inline std::string GivenUp(const std::string& order) {
  return Capital(order) +
         ": исход не известен и после слежения за ним — среди открытых позиций нет сделки с его номером группы, "
         "журнал ордеров о нем молчит. Стратегия больше не ждет его; если его сделка появится, стратегия ее не "
         "ведет. Проверьте открытые позиции.";
}
inline std::string CloseGivenUp(int trade) {
  return Capital(Close(trade)) + ", не исполнен и после слежения за ним: сделка " + std::to_string(trade) +
         " открыта. Стратегия считает ее открытой и не откроет позиции в другую сторону, пока не закроет ее.";
}
inline std::string GoneButOpen(int trade) {
  return "Брокер ответил, что сделки " + std::to_string(trade) +
         " нет, но она среди открытых позиций. Стратегия считает ее открытой: закроет ее перед своим следующим "
         "ордером и до тех пор не откроет позиции рядом с ней.";
}
inline std::string LeftOpen(int trade) {
  return "Вход не отправлен: счет еще держит позицию, которую стратегия закрыла (сделка " + std::to_string(trade) +
         "), и закрыть ее снова не удалось. Стратегия закроет ее перед своим следующим ордером. Проверьте открытые "
         "позиции.";
}
// A trade of the strategy as the notices name it (masked).
inline std::string Held(int trade, bool buy = true, int lots = 10) {
  return std::to_string(trade) + " (" + (buy ? "покупка" : "продажа") + " объемом " + std::to_string(lots) +
         ", открыта ДД.ММ.ГГГГ ЧЧ:ММ:СС)";
}
inline std::string ExitTradeGone(int trade) {
  return "Выход не отправлен: сделки " + Held(trade) + " среди открытых позиций уже нет.";
}
inline std::string KeptOpenTrade(int trade, bool buy = true, int lots = 10) {
  return "Сделка " + Held(trade, buy, lots) +
         ", которую стратегии не удалось закрыть, осталась за ней: новая позиция стратегии — в ту же сторону и того "
         "же объема. Ордеров не отправлено.";
}
inline const std::string kExitTradeUnknown =
    "Выход не отправлен: сделка, открытая ордером входа, неизвестна. Проверьте открытые позиции.";
inline const std::string kMarginFault = "Ошибка выполнения ордера. Недостаточно свободных средств";

// Trades kept with a screen, each the strategy's position of one lot.
inline std::vector<Gpp_HeldOrder> Records(const std::vector<Gpp_TradeProof>& proofs) {
  std::vector<Gpp_HeldOrder> records;
  for (const Gpp_TradeProof& proof : proofs) {
    Gpp_HeldOrder record;
    record.proof = proof;
    record.quantity = 1;
    records.push_back(record);
  }
  return records;
}

// Polls until `done` holds; false after `ms`.
inline bool Within(int ms, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// An order window's market buy of one lot for a strategy order.
inline OrderWork WindowOrder(int strategyOrderId) {
  OrderWork work;
  work.instrument = 1;
  work.amount = 100000;
  work.lotSize = 100000;
  work.price = "1.0853";
  work.openOnly = true;
  work.strategyOrderId = strategyOrderId;
  return work;
}

class StrategyOrders : public ::testing::Test {
 protected:
  void SetUp() override {
    server = trading_road::StartDealer(kStrategyData);
    ASSERT_TRUE(server);
    previousDialogs = ui::SetDialogHandler(dialogs);
    loop = ui::ThreadMessageLoop::Start();
    chart = ui::CreateWindowHandle(loop, [this](ui::UINT message, ui::WPARAM, ui::LPARAM) {
      if (message == kStrategyOrderDone) ++told;
      return ui::LRESULT{0};
    });
  }
  void TearDown() override {
    dialogs->CloseNotices();
    EXPECT_TRUE(QuickOrderThread::WaitForAll(20000));
    EXPECT_TRUE(ui::WaitForPostedNotices(5000));
    ui::DestroyWindowHandle(chart);
    loop->Stop();
    ui::SetDialogHandler(previousDialogs);
    session.Disconnect();
    server->Stop();
  }

  QuickOrderContext LogOn(const std::string& login, const std::string& password) {
    EXPECT_TRUE(trading_road::LogonTo(session, *server, login, password, &info));
    QuickOrderContext context;
    context.session = &session;
    context.bidAsk = [](int, double& bid, double& ask) {
      bid = 1.0850;
      ask = 1.0853;
      return true;
    };
    context.lotMultiplier = [this] { return info.IsTenLotKind() ? 10 : 1; };
    context.canTrade = [this] { return info.CanTrade(); };
    context.registry = &registry;
    context.timeoutMs = 5000;
    return context;
  }
  // `serial` is the trade record's: the closes and the new entry of one
  // reversal share it.
  StrategyOrderRequest Request(std::uint8_t side, int quantity, int serial = 77) {
    return StrategyOrderRequest{"MA cross", 1, side, quantity, serial, chart, "EUR/USD M1", {}, {}};
  }
  // Every automatic order done and what it told shown.
  void Settle(int ms = 10000) {
    ASSERT_TRUE(QuickOrderThread::WaitForAll(ms));
    ASSERT_TRUE(ui::WaitForPostedNotices(5000));
  }
  Texts Notices() const {
    Texts texts;
    for (const auto& r : dialogs->Records()) texts.push_back(r.text);
    return texts;
  }
  int Sent(std::uint32_t commandId, std::uint32_t query = 0) const {
    int n = 0;
    for (const auto& r : server->Requests()) n += r.commandId == commandId && r.queryNumber == query ? 1 : 0;
    return n;
  }
  int OrdersSent() const { return Sent(cmdOrder); }
  // The dealer stopped and started again from its data, as a server that
  // lost its book, and the session logged on to it anew.
  void RestartWithAFreshBook() {
    session.Disconnect();
    server->Stop();
    server = trading_road::StartDealer(kStrategyData);
    ASSERT_TRUE(server);
    ASSERT_TRUE(trading_road::LogonTo(session, *server, "1001", "secret", &info));
  }
  // The next market order is booked, and answered, `ms` after it came.
  void FillLater(int ms) {
    dealer::DealAnswer slow{dealer::DealAnswer::Fill, std::nullopt};
    slow.laterMs = ms;
    server->QueueDeal(slow);
  }
  std::size_t Trades() const { return server->Book("1001").trades.size(); }
  // Where in the dealer's log the first line from `from` on holding
  // `fragment` is (the log's size when none does).
  std::size_t LoggedAt(const std::string& fragment, std::size_t from = 0) const {
    const auto lines = server->LogLines();
    const auto at = std::find_if(lines.begin() + static_cast<long>(std::min(from, lines.size())), lines.end(),
                                 [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
    return static_cast<std::size_t>(at - lines.begin());
  }
  // The notices told since `from` of them.
  Texts NoticesSince(std::size_t from) const {
    const Texts all = Notices();
    return Texts(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
  }
  // A server that cannot tell what became of an order: the open trades are
  // answered on the first read after `reads` is reset to 0 and whenever
  // `mute` is off, the orders journal whenever `mute` is off; otherwise
  // neither is answered.
  void MuteTables(std::atomic<int>& reads, std::atomic<bool>& mute) {
    const auto silent = [](std::uint32_t number) {
      dealer::QueryReply reply;
      reply.number = number;
      reply.silent = true;
      return reply;
    };
    server->SetQueryHandler(122, [reads = &reads, mute = &mute, silent](const dealer::QueryContext&) {
      return ++*reads == 1 || !*mute ? std::nullopt : std::optional<dealer::QueryReply>(silent(122));
    });
    server->SetQueryHandler(79, [mute = &mute, silent](const dealer::QueryContext&) {
      return !*mute ? std::nullopt : std::optional<dealer::QueryReply>(silent(79));
    });
  }
  // The trader's own order, from another terminal.
  void ByHand(OrderRequest& order) {
    SessionManager hand;
    LogonInfo handInfo;
    EXPECT_TRUE(trading_road::LogonTo(hand, *server, "1001", "secret", &handInfo));
    delete hand.Request(order.request(), 5000, false);
    hand.Disconnect();
  }

  std::unique_ptr<dealer::Dealer> server;
  SessionManager session;
  LogonInfo info;
  Gpp_StrategyOrderRegistry registry;
  std::shared_ptr<ui::ScriptedDialogs> dialogs = std::make_shared<ui::ScriptedDialogs>();
  std::shared_ptr<ui::DialogHandler> previousDialogs;
  std::shared_ptr<ui::ThreadMessageLoop> loop;
  ui::WindowHandle chart = ui::kNoWindow;
  std::atomic<int> told{0};
};

}  // namespace strategy_road
