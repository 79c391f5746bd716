// The words signals use to read and steer their strategy: position and
// trade history, profit figures, the stops, and CALL_SIGNAL (another signal
// run as part of this one).

#include "foundation/localized_text.h"
#include "platform/text/text.h"
#include "script/el_numeric.h"
#include "script/el_system_scope.h"
#include "strategy/trading_strategy.h"

using namespace script;

namespace {

// A word over the strategy's book; n is the first argument (0 without one).
class BookWord : public EL_BuiltinFunction {
 public:
  using Read = double (*)(TradingStrategy& strategy, const PositionBook& book, EL_RunState& state, int n);
  BookWord(TradingStrategy& strategy, Read read) : m_strategy(strategy), m_read(read) {}
  double GetNumber(EL_RunState& state, int, EL_IndexList*) override {
    const PositionBook* book = m_strategy.Book();
    if (!book) return 0;
    const int n = ArgCount() > 0 ? EL_ToInt(ArgNumber(state, 0)) : 0;
    return m_read(m_strategy, *book, state, n);
  }

 private:
  TradingStrategy& m_strategy;
  Read m_read;
};

// The first entry of the current position (n = 0) or of the n-th most
// recent ended one; none for n < 0 or past the history.
const StrategyEntry* PositionEntry(const PositionBook& book, int n) {
  if (n < 0) return nullptr;
  if (n == 0) return book.CurrentPosition();
  const auto& history = book.PositionsHistory();
  return static_cast<std::size_t>(n) <= history.size() ? history[history.size() - n] : nullptr;
}

// The n-th most recent exit that left the book flat (n > 0).
const StrategyExit* FlatExit(const PositionBook& book, int n) {
  const auto& history = book.ExitsHistory();
  if (n <= 0 || static_cast<std::size_t>(n) > history.size()) return nullptr;
  return history[history.size() - n];
}

// A word that sets something on the strategy and gives 0.
class SettingWord : public EL_BuiltinFunction {
 public:
  using Apply = void (*)(TradingStrategy& strategy, double x);
  SettingWord(TradingStrategy& strategy, Apply apply) : m_strategy(strategy), m_apply(apply) {}
  double GetNumber(EL_RunState& state, int, EL_IndexList*) override {
    m_apply(m_strategy, ArgCount() > 0 ? ArgNumber(state, 0) : 0);
    return 0;
  }

 private:
  TradingStrategy& m_strategy;
  Apply m_apply;
};

class OpenNextBarWord : public EL_BuiltinFunction {
 public:
  double GetNumber(EL_RunState& state, int barsAgo, EL_IndexList*) override {
    // The next bar: on the chart's last bar this leaves the chart and the
    // bar is skipped.
    return state.m_chart->Open(EL_CheckedBarIndex(state, barsAgo - 1));
  }
};

class BigPointValueWord : public EL_BuiltinFunction {
 public:
  explicit BigPointValueWord(TradingStrategy& strategy) : m_strategy(strategy) {}
  double GetNumber(EL_RunState& state, int, EL_IndexList*) override { return m_strategy.BigPointValue(state); }

 private:
  TradingStrategy& m_strategy;
};

// Runs another signal, loaded by name on first use, as part of the calling
// one; its inputs take the call's further arguments. Nested calls share the
// language's bound on nested evaluations, so a signal including itself (or
// a cycle of them) ends with an error instead of loading without end.
class CallSignalWord : public EL_BuiltinFunction {
 public:
  explicit CallSignalWord(TradingStrategy& strategy) : m_strategy(strategy) {}

  void SetArgs(const std::vector<ELang_Expression*>& args) override {
    if (args.empty() || !args[0] || args[0]->TypeId() != EL_NodeStringLiteral)
      throw EL_Exception_ExecutionError(LocalizedText("Неправильный формат ", "Wrong format of ") + "IncludeSystem");
    EL_BuiltinFunction::SetArgs(args);
    // Signals are named in upper case, as every script is.
    m_signalName = platform::text::UpperCase(static_cast<const ELang_StringLiteral*>(args[0])->Text());
  }

  double GetNumber(EL_RunState& state, int, EL_IndexList*) override {
    EL_UserCallDepth depth(m_signalName);
    if (!m_signal) {
      auto signal = std::make_unique<StrategySignal>(m_signalName);
      if (!signal->Load(m_strategy.SignalLoader(), true))
        throw EL_Exception_ExecutionError(LocalizedText("Неизвестный сигнал: ", "Can't find signal: ") +
                                          m_signalName);
      const std::vector<ELang_Expression*> inputs(m_args.begin() + 1, m_args.end());
      signal->Script()->SetArgs(inputs);
      m_signal = std::move(signal);
    }
    m_signal->Script()->Execute(state);
    return 0;
  }

  void BeginRun(EL_RunState& state) override {
    if (m_signal) m_signal->Script()->BeginRun(state);
  }

 private:
  TradingStrategy& m_strategy;
  std::string m_signalName;
  std::unique_ptr<StrategySignal> m_signal;
};

double Gross(const PositionBook& book, bool profit) { return profit ? book.GrossProfit() : book.GrossLoss(); }

}  // namespace

void RegisterStrategyWords(TradingStrategy& strategy) {
  TradingStrategy* s = &strategy;
  auto book = [s](const char* name, BookWord::Read read) {
    s->RegisterWord(name, [s, read] { return std::make_unique<BookWord>(*s, read); });
  };
  auto setting = [s](const char* name, SettingWord::Apply apply) {
    s->RegisterWord(name, [s, apply] { return std::make_unique<SettingWord>(*s, apply); });
  };
  book("MARKETPOSITION", [](TradingStrategy&, const PositionBook& b, EL_RunState&, int n) -> double {
    return b.MarketPosition(n);
  });
  book("BARSSINCEENTRY", [](TradingStrategy&, const PositionBook& b, EL_RunState& state, int n) -> double {
    const StrategyEntry* entry = PositionEntry(b, n);
    return entry ? entry->Bar() - state.CurrentBar() : 0;
  });
  book("ENTRYPRICE", [](TradingStrategy&, const PositionBook& b, EL_RunState&, int n) -> double {
    const StrategyEntry* entry = PositionEntry(b, n);
    return entry ? entry->Price() : 0;
  });
  book("ENTRYTIME", [](TradingStrategy&, const PositionBook& b, EL_RunState&, int n) -> double {
    const StrategyEntry* entry = PositionEntry(b, n);
    const OleDateTime time = entry ? entry->Time() : OleDateTime();
    return time.GetHour() * 100 + time.GetMinute();
  });
  book("BARSSINCEEXIT", [](TradingStrategy&, const PositionBook& b, EL_RunState& state, int n) -> double {
    const StrategyExit* exit = FlatExit(b, n);
    return exit ? exit->Bar() - state.CurrentBar() : 0;
  });
  book("EXITPRICE", [](TradingStrategy&, const PositionBook& b, EL_RunState&, int n) -> double {
    const StrategyExit* exit = FlatExit(b, n);
    return exit ? exit->Price() : 0;
  });
  book("CURRENTCONTRACTS",
       [](TradingStrategy&, const PositionBook& b, EL_RunState&, int) -> double { return b.NetPosition(); });
  strategy.RegisterWord("BIGPOINTVALUE", [s] { return std::make_unique<BigPointValueWord>(*s); });
  strategy.RegisterWord("OPENNEXTBAR", [] { return std::make_unique<OpenNextBarWord>(); });
  setting("SETPROFITTARGET", [](TradingStrategy& t, double x) { t.SetProfitTarget(x); });
  setting("SETSTOPLOSS", [](TradingStrategy& t, double x) { t.SetStopLoss(x); });
  setting("SETSTOPPOSITION", [](TradingStrategy& t, double) { t.SetPerPositionStops(true); });
  setting("SETSTOPCONTRACT", [](TradingStrategy& t, double) { t.SetPerPositionStops(false); });
  strategy.RegisterWord("CALL_SIGNAL", [s] { return std::make_unique<CallSignalWord>(*s); });
  book("NETPROFIT", [](TradingStrategy&, const PositionBook& b, EL_RunState&, int) -> double {
    return Gross(b, true) - Gross(b, false);
  });
  book("GROSSPROFIT",
       [](TradingStrategy&, const PositionBook& b, EL_RunState&, int) -> double { return Gross(b, true); });
  book("GROSSLOSS",
       [](TradingStrategy&, const PositionBook& b, EL_RunState&, int) -> double { return Gross(b, false); });
}
