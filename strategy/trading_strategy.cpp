/*
 * Loads a strategy's signals, saves and restores its settings, and turns the orders its scripts
 * queue into records in the position book. Order statements land in one of three queues;
 * OnBarOpen, OnBarPrices and OnBarClose then try them against the bar's prices, and a fill comes
 * back through Buy, Sell, ExitLong or ExitShort. Reset must run before bars do, because it creates
 * the book and empties the queues. The queues hold bare pointers to statements inside the signals'
 * scripts, so a script must outlive the orders it queued.
 */
#include "strategy/trading_strategy.h"

#include <algorithm>
#include <exception>

#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/text/text.h"
#include "script/el_parser.h"
#include "script/el_script_library.h"
#include "script/el_word.h"
#include "strategy/gpp_chart_scope.h"
#include "strategy/strategy_definition.h"

using namespace script;

// Null covers both a script that is not found and one that cannot be deserialised, so callers
// cannot tell the two apart. Exceptions of other types pass through.
std::unique_ptr<ELang_Script> LoadCompiledSignal(const std::string& name, EL_SignalInfo& info) {
  try {
    const auto reader = EL_OpenCompiledScript(name, EL_SignalFileExt());
    if (!reader) return nullptr;
    return reader->ReadSignal(info, nullptr, true);
  } catch (const EL_DeserializationError&) {
    return nullptr;  // a damaged file loads no signal
  }
}

// ---- signals

namespace {
// Whether `text` can stand for the input `name` of `script`: a range only
// for a number (or an input whose type shows at run time), an expression
// by its type.
bool TextFitsInput(const ELang_Script& script, const std::string& name, const std::string& text) {
  if (!script.IsInput(name)) return false;
  // A range has no single value to check, so the literal 0 stands in to ask whether the input
  // takes numbers at all.
  if (ParamRange::Create(text)) return script.InputAccepts(name, ELang_NumericLiteral(0));
  try {
    const auto parsed = EL_ParseExpression(text);
    return parsed && parsed->Expression() && script.InputAccepts(name, *parsed->Expression());
  } catch (...) {
    return false;  // no expression: it cannot be the input's value
  }
}
}  // namespace

StrategySignal::StrategySignal(std::string name) : m_name(std::move(name)) {}
StrategySignal::~StrategySignal() = default;

bool StrategySignal::Load(const StrategySignalLoader& loader, bool keepSettings) {
  // The old script goes before the loader is asked, so a failed Load leaves the signal with no
  // script, whereas a failed Reload keeps the old one.
  m_script.reset();
  EL_SignalInfo throwaway;
  // The loader fills in whatever info object it is given; the throwaway keeps the file's settings
  // away from the signal's own.
  if (loader) m_script = loader(m_name, keepSettings ? settings : throwaway);
  return m_script != nullptr;
}

bool StrategySignal::Reload(const StrategySignalLoader& loader) {
  EL_SignalInfo throwaway;
  std::unique_ptr<ELang_Script> script = loader ? loader(m_name, throwaway) : nullptr;
  if (!script) return false;
  // The new texts are collected apart from m_inputTexts, so inputs the new script lacks drop out
  // and the signal is untouched until both members are replaced together.
  std::map<std::string, std::string> texts;
  for (const std::string& name : script->InputNames()) {
    const auto kept = m_inputTexts.find(name);
    if (kept != m_inputTexts.end() && TextFitsInput(*script, name, kept->second))
      texts[name] = kept->second;
    else if (const ELang_Argument* input = script->Input(name))
      texts[name] = input->ValueText();
  }
  // This destroys the previous script along with its order statements. Orders still queued from it
  // would point at freed memory, so the strategy needs a Reset before its next bar.
  m_script = std::move(script);
  m_inputTexts = std::move(texts);
  return true;
}

void StrategySignal::SetScript(std::unique_ptr<ELang_Script> script) { m_script = std::move(script); }

void StrategySignal::TakeDefaultTexts() {
  if (!m_script) return;
  // Texts already set for these inputs are overwritten, so saved texts have to be read after this
  // call, not before.
  for (const std::string& name : m_script->InputNames())
    if (const ELang_Argument* input = m_script->Input(name)) m_inputTexts[name] = input->ValueText();
}

void StrategySignal::WriteXML(XML_Parser::Writer& writer) const {
  writer.BeginElement("Signal");
  writer.WriteLastAttribute("name", m_name);
  for (const auto& [name, text] : m_inputTexts) {
    writer.BeginElement("Param");
    writer.WriteLastAttribute("name", name);
    // An input text may be an expression such as A<B, which would break the XML unescaped.
    writer.WriteEscapedText(text);
    writer.CloseElementInline("Param");
  }
  writer.CloseElement("Signal");
}

void StrategySignal::ReadXML(const XML_Parser::Tag& signals) {
  // The parent "Signals" element comes in, and the child is picked by its name attribute.
  const XML_Parser::Tag* signal = signals.FindChildByAttribute("name", m_name);
  if (!signal) return;
  for (int i = 0; i < signal->GetChildCount(); ++i) {
    const XML_Parser::Tag* param = signal->GetChild(i);
    const char* name = param ? param->GetAttribute("name") : nullptr;
    if (!name) continue;
    const char* text = param->GetText();
    // Saved for a script that has changed since: a text its script no
    // longer takes leaves the default.
    if (m_script && !TextFitsInput(*m_script, name, text ? text : "")) continue;
    // A parameter without text is stored as an empty string. With no script loaded the check above
    // is skipped and every named text is kept.
    m_inputTexts[name] = text ? text : "";
  }
}

// ---- the strategy

bool TradingStrategy::LoadSignals() {
  m_unloadedFile.clear();
  StrategyDefinition definition;
  if (!definition.Load(m_name)) {
    m_unloadedFile = m_name + kStrategyFileExt;
    return false;
  }
  // Signals are appended in definition order, which becomes their execution order. Nothing is
  // cleared first, so a second call would add them again.
  for (const std::string& name : definition.signals) {
    auto signal = std::make_unique<StrategySignal>(name);
    if (!signal->Load(m_loader, true)) {
      m_unloadedFile = name + EL_SignalFileExt();
      return false;
    }
    // The defaults go in now so that a later ReadSettings only has to override the inputs the
    // chart saved.
    signal->TakeDefaultTexts();
    AddSignal(std::move(signal));
  }
  return true;
}

void TradingStrategy::keepSignalsOf(const XML_Parser::Tag& element) {
  // Drops signals that a LoadSignals which failed part way may have left behind.
  m_signals.clear();
  const XML_Parser::Tag* signals = element.FindChild("Signals");
  if (!signals) return;
  for (int i = 0; i < signals->GetChildCount(); ++i) {
    const char* name = signals->GetChild(i)->GetAttribute("name");
    // As a loaded strategy reads them: the first element of a name.
    if (!name || FindSignal(name)) continue;
    auto signal = std::make_unique<StrategySignal>(name);
    // This signal has no script, so ReadXML takes its texts unchecked and they can be written back
    // as they were.
    signal->ReadXML(*signals);
    AddSignal(std::move(signal));
  }
}

// The element names here must match those in ReadSettings; a name changed on one side only would
// silently read back as its default.
void TradingStrategy::WriteAttributes(XML_Parser::Writer& writer) const {
  writer.WriteTextElement("name", m_name);
  writer.OpenElement("Props");
  writer.WriteIntElement("mode", m_props.mode);
  writer.WriteIntElement("pyramiding", m_props.pyramiding);
  writer.WriteIntElement("buy_spread", m_props.buySpread);
  writer.WriteIntElement("sell_spread", m_props.sellSpread);
  writer.WriteIntElement("show_price_flag", m_props.showPriceFlag);
  writer.WriteIntElement("show_order_name", m_props.showOrderName);
  writer.CloseElement("Props");
  writer.OpenElement("Colors");
  writer.WriteColorElement("Buy", m_colors.buy);
  writer.WriteColorElement("Sell", m_colors.sell);
  writer.WriteColorElement("LX", m_colors.longExit);
  writer.WriteColorElement("SX", m_colors.shortExit);
  writer.CloseElement("Colors");
  writer.OpenElement("Signals");
  for (const auto& signal : m_signals) signal->WriteXML(writer);
  writer.CloseElement("Signals");
  writeHeld(writer);
}

// Colors and props are reset to defaults before their blocks are read, so a missing block does not
// leave earlier values standing. Signals must already have been added, since texts are handed only
// to those in m_signals.
void TradingStrategy::ReadSettings(const XML_Parser::Tag& element) {
  const StrategyColors colorDefaults;
  const StrategyProps propDefaults;
  const char* name = element.GetChildText("name", "");
  m_name = platform::text::UpperCase(name ? name : "");
  m_colors = colorDefaults;
  if (const XML_Parser::Tag* colors = element.FindChild("Colors")) {
    m_colors.buy = colors->GetColor("Buy", colorDefaults.buy);
    m_colors.sell = colors->GetColor("Sell", colorDefaults.sell);
    m_colors.longExit = colors->GetColor("LX", colorDefaults.longExit);
    m_colors.shortExit = colors->GetColor("SX", colorDefaults.shortExit);
  }
  m_props = propDefaults;
  if (const XML_Parser::Tag* props = element.FindChild("Props")) {
    m_props.mode = props->GetInt("mode", propDefaults.mode);
    m_props.pyramiding = props->GetInt("pyramiding", propDefaults.pyramiding);
    m_props.buySpread = props->GetInt("buy_spread", propDefaults.buySpread);
    m_props.sellSpread = props->GetInt("sell_spread", propDefaults.sellSpread);
    m_props.showPriceFlag = props->GetInt("show_price_flag", propDefaults.showPriceFlag);
    m_props.showOrderName = props->GetInt("show_order_name", propDefaults.showOrderName);
  }
  if (const XML_Parser::Tag* signals = element.FindChild("Signals"))
    for (const auto& signal : m_signals) signal->ReadXML(*signals);
  readHeld(element);
}

// The position in m_signals decides the order of execution and of saving. Names are not checked
// for duplicates here.
void TradingStrategy::AddSignal(std::unique_ptr<StrategySignal> signal) { m_signals.push_back(std::move(signal)); }

// The match is exact, including case, and the first of equal names wins. The strategy keeps
// ownership of the result.
StrategySignal* TradingStrategy::FindSignal(const std::string& name) const {
  for (const auto& signal : m_signals)
    if (signal->Name() == name) return signal.get();
  return nullptr;
}

// Without a chart the point size is 0, which makes both spreads vanish from BuyPrice and
// SellPrice.
double TradingStrategy::PointSize(const EL_RunState& state) { return state.m_chart ? state.m_chart->PipSize() : 0; }

// The spread is counted in points and worsens the price: with a spread of 2 and a point of 0.0001,
// buying at 1.1000 gives 1.1002, and the same spread in SellPrice gives 1.0998.
double TradingStrategy::BuyPrice(const EL_RunState& state, double price) const {
  return price + m_props.buySpread * PointSize(state);
}

double TradingStrategy::SellPrice(const EL_RunState& state, double price) const {
  return price - m_props.sellSpread * PointSize(state);
}

// Fills reach the book either way; this only decides whether they are passed to it as live. Mode 1
// is live but not automatic, mode 2 is both, and mode 0 is never live.
bool TradingStrategy::Live() const { return m_props.mode >= 1 && !Optimising() && m_liveLastBar && !m_catchingUp; }

void TradingStrategy::ExecuteProgram(EL_RunState& state) {
  // Each signal gets its bar even when an earlier one ends early: a signal
  // skipped on a bar would miss its variables' step and read no history on
  // every later bar. The first early end is passed on for the bar's policy.
  std::exception_ptr first;
  for (const auto& signal : m_signals) {
    ELang_Script* script = signal->Script();
    if (!script) continue;
    // The debugger's watches read the names of the signal that runs.
    m_script = script;
    try {
      // An execution error or a stop leaves at once, so later signals do not get this bar.
      // Handlers are tried in order, so these two have to stay ahead of the general EL_Exception
      // one.
      script->Execute(state);
    } catch (const EL_Exception_ExecutionError&) {
      throw;
    } catch (const EL_Exception_Stopped&) {
      throw;
    } catch (const EL_Exception&) {
      // Later failures on the same bar are dropped in favour of the first.
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

void TradingStrategy::BeginRun(EL_RunState& state) {
  EL_ExecutionContext::BeginRun(state);
  // Gives the context a current script before the first bar; ExecuteProgram then switches it to
  // each signal in turn.
  m_script = m_signals.empty() ? nullptr : m_signals.front()->Script();
}

void TradingStrategy::Reset(EL_RunState& state) {
  EL_ExecutionContext::Reset(state);
  for (const auto& signal : m_signals)
    if (signal->Script()) signal->Script()->BeginRun(state);
  m_onClose.clear();
  m_atMarket.clear();
  m_queuedAtPrice.clear();
  m_activeAtPrice.clear();
  // Both stops are off at 0, so a script has to ask for them again in every run. m_perPosition is
  // not reset here.
  m_profitTarget = 0;
  m_stopLoss = 0;
  const double pip = PointSize(state);
  // A chart that knows its account's lot and profit rate prices the book in
  // that money; a chart without them (the probe's) keeps what was set.
  if (const auto* chart = dynamic_cast<const Gpp_ChartScope*>(state.m_chart)) {
    if (const double units = chart->LotUnits(); units > 0) m_lotUnits = units;
    if (const double rate = chart->ProfitConversionRate(); rate > 0) m_rate = rate;
  }
  MoneyConverter converter;
  // Must follow the chart's lot and rate above, since LotFactor multiplies the two: 100000 units
  // at a rate of 0.5 give 50000.
  converter.lotFactor = LotFactor();
  // A pip of 0.0001 gives 10000; an unknown pip gives 0 instead of a division by zero.
  converter.inversePips = pip != 0 ? 1 / pip : 0;
  // Has to come before the assignment below, which destroys the old book and the trades recorded
  // in it.
  carryHoldings();
  m_book = std::make_unique<PositionBook>(state.m_chart ? state.m_chart->SymbolId() : 0, converter, m_name);
  // The book gets the wrapper, not m_sink itself, so that orders carry the chart window as owner.
  // A null sink means that nothing is sent.
  m_book->SetOrderSink(m_sink ? &m_ownerSink : nullptr);
  // A stop asked for before this run began ends it at once.
  if (RunStopRequested()) EL_ExecutionContext::RequestStop();
}

void TradingStrategy::SetLiveMode(EL_RunState& state) {
  EL_ExecutionContext::SetLiveMode(state);
  // Orders waiting for a coming slot are dropped on the switch, while those already in
  // m_activeAtPrice stay until the next bar opens.
  m_onClose.clear();
  m_atMarket.clear();
  m_queuedAtPrice.clear();
}

// ---- queueing

void TradingStrategy::AddOnCloseOrder(ELang_TradeOrder& order, EL_OrderRequest request) {
  m_onClose.push_back({&order, std::move(request)});
}

void TradingStrategy::AddAtMarketOrder(ELang_TradeOrder& order, EL_OrderRequest request) {
  m_atMarket.push_back({&order, std::move(request)});
}

void TradingStrategy::AddAtPriceOrder(ELang_TradeOrder& order, EL_OrderRequest request) {
  // Queued, not yet active: the order is not tested against prices until the next OnBarOpen
  // promotes it.
  m_queuedAtPrice.push_back({&order, std::move(request)});
}

std::optional<int> TradingStrategy::FindSignalEntry(const std::string& signal, const std::string& entry) {
  if (!m_book) return std::nullopt;
  const StrategyEntry* found = m_book->FindSignalEntry(signal, entry);
  if (!found) return std::nullopt;
  return found->Bar();
}

// ---- the bar's slots

void TradingStrategy::PromoteAtPriceOrders(EL_RunState& state) {
  // An at-price order is active for one bar only. Whatever did not fill goes here, and the script
  // must issue it again to keep it working.
  m_activeAtPrice.clear();
  for (std::size_t i = 0; i < m_queuedAtPrice.size(); ++i) {
    StrategyOrderEntry& entry = m_queuedAtPrice[i];
    if (entry.request.done) continue;
    // The price as of the issuing bar; one that cannot be computed stays 0
    // and never fills.
    RunBar(state, [&entry](EL_RunState& s) { entry.request.Run(s); });
    m_activeAtPrice.push_back(std::move(entry));
  }
  m_queuedAtPrice.clear();
}

// Promotion comes first so that orders from the previous bar are active before any price of this
// one is tested. Unlike PointSize, the bar slots need a chart.
void TradingStrategy::OnBarOpen(EL_RunState& state, bool complete) {
  PromoteAtPriceOrders(state);
  const double open = state.m_chart->Open(state.CurrentBar());
  for (std::size_t i = 0; i < m_atMarket.size(); ++i) {
    StrategyOrderEntry& entry = m_atMarket[i];
    if (!entry.request.done) entry.order->TryFill(state, open, open, entry.request);
  }
  // At-market orders get one attempt at the open and are dropped whether or not they filled.
  m_atMarket.clear();
  // A complete bar is tested over its whole range in OnBarPrices; a forming one has only the open
  // so far. The -1 marks a single price.
  if (!complete) TestActiveOrders(state, open, -1);
}

void TradingStrategy::OnBarPrices(EL_RunState& state, bool complete) {
  const int bar = state.CurrentBar();
  const EL_ChartScope& chart = *state.m_chart;
  double low, high;
  if (complete) {
    low = std::min(chart.Low(bar), chart.Close(bar));
    high = std::max(chart.High(bar), chart.Open(bar));
  } else {
    // On a forming bar the close is the latest price, so each update tests that one price and not
    // the range already travelled.
    low = chart.Close(bar);
    high = -1;
  }
  TestActiveOrders(state, low, high);
}

void TradingStrategy::OnBarClose(EL_RunState& state) {
  const double close = state.m_chart->Close(state.CurrentBar());
  // Stops and at-price orders see the close before the on-close orders do, so those act on
  // whatever position is left.
  TestActiveOrders(state, close, -1);
  for (std::size_t i = 0; i < m_onClose.size(); ++i) {
    StrategyOrderEntry& entry = m_onClose[i];
    if (!entry.request.done) entry.order->TryFill(state, close, close, entry.request);
  }
  m_onClose.clear();
}

void TradingStrategy::TestActiveOrders(EL_RunState& state, double low, double high) {
  if (high < 0) high = low;
  // Stops are checked once, before the orders, so a position opened by the loop below first meets
  // them at the next test.
  CheckStops(state, low, high);
  for (std::size_t i = 0; i < m_activeAtPrice.size(); ++i) {
    StrategyOrderEntry& entry = m_activeAtPrice[i];
    if (entry.request.done) continue;
    // The entry stays in the list until the next open, and the same bar may be tested several
    // times; the mark prevents a second fill.
    if (entry.order->TryFill(state, low, high, entry.request)) entry.request.done = 1;
  }
}

// ---- stops

bool TradingStrategy::RangeProfit(double& a, double& b, double& pa, double& pb) {
  pa = m_book->OpenProfit(a, m_perPosition);
  pb = pa;
  if (a == b) return true;
  pb = m_book->OpenProfit(b, m_perPosition);
  // For a short, profit falls as price rises: a range of 1.10 to 1.20 comes back as a = 1.20 and b
  // = 1.10, so that pa <= pb holds for either side.
  if (pa > pb) {
    std::swap(pa, pb);
    std::swap(a, b);
  }
  return false;
}

namespace {
// The price between a and b at which the open profit reaches t.
double InterpolatePrice(double t, double a, double b, double pa, double pb) {
  // Profit is taken as linear in price. With a = 1.10, b = 1.20, pa = 0, pb = 100 and t = 50, the
  // result is 1.10 + 50 * 0.10 / 100 = 1.15.
  return a + (t - pa) * (b - a) / (pb - pa);
}
}  // namespace

void TradingStrategy::CheckStops(EL_RunState& state, double low, double high) {
  if (!m_book) return;
  // The target is handled before the stop, so when one range reaches both, the target exit goes
  // first. The stop block asks for the position again and does nothing if that exit left it flat.
  if (m_profitTarget > 0 && m_book->MarketPosition(0) != 0) {
    double a = low, b = high, pa, pb;
    const double target = m_profitTarget;
    if (RangeProfit(a, b, pa, pb)) {
      if (pa >= target) StopExit(state, "ProfitTarget", a);
    } else if (target < pa) {
      // Even the worse end beats the target, as after a gap, so the exit takes that end: with
      // target 50 and profits from 60 to 90 it fills where the profit is 60.
      StopExit(state, "ProfitTarget", a);
    } else if (!(target > pb)) {
      // The target lies within the range, so the exit is priced where the profit reaches it; a
      // target above pb was not reached.
      StopExit(state, "ProfitTarget", InterpolatePrice(target, a, b, pa, pb));
    }
  }
  // m_stopLoss is stored negated, so a stop of 50 is compared as -50.
  if (m_stopLoss < 0 && m_book->MarketPosition(0) != 0) {
    double a = low, b = high, pa, pb;
    const double stop = m_stopLoss;
    if (RangeProfit(a, b, pa, pb)) {
      if (pa <= stop) StopExit(state, "StopLoss", a);
    } else if (stop > pb) {
      StopExit(state, "StopLoss", b);  // a gap through the stop: the better end
    } else if (!(stop < pa)) {
      // With a stop at -50 and profits from -80 to 20, the exit is priced at the point where the
      // loss is 50. A stop below pa was not reached.
      StopExit(state, "StopLoss", InterpolatePrice(stop, a, b, pa, pb));
    }
  }
}

void TradingStrategy::StopExit(EL_RunState& state, const char* label, double price) {
  const int position = m_book->MarketPosition(0);
  if (position == 0) return;
  // Closing a long is a sale and closing a short is a purchase, which decides the spread applied
  // below.
  const bool isLong = position > 0;
  auto exit = std::make_unique<StrategyExit>(isLong, label, "System", state.CurrentBar(), state.GetBarDateTime(),
                                             isLong ? SellPrice(state, price) : BuyPrice(state, price), 0,
                                             std::string());
  if (isLong) m_book->ExitLong(std::move(exit), Live(), Automatic());
  else m_book->ExitShort(std::move(exit), Live(), Automatic());
}

// ---- fills

bool TradingStrategy::Enter(EL_RunState& state, bool isLong, const std::string& signal, const std::string& entry,
                            double price, int quantity) {
  // No quantity, or a negative one, opens nothing (it would move the net
  // position the wrong way).
  if (!m_book || quantity <= 0) return false;
  // Pyramiding matters only when adding to a position on the same side. At 0 no addition is
  // allowed, at 1 only from a signal without an open entry there, and other values let it through.
  // An entry from flat or against the position skips these checks.
  if (m_book->MarketPosition(0) == (isLong ? 1 : -1)) {
    if (m_props.pyramiding == 0) return false;
    if (m_props.pyramiding == 1 && m_book->HasOpenEntryOf(isLong, signal)) return false;
  }
  auto record = std::make_unique<StrategyEntry>(isLong, entry, signal, state.CurrentBar(), state.GetBarDateTime(),
                                                isLong ? BuyPrice(state, price) : SellPrice(state, price), quantity);
  if (isLong) m_book->OpenLong(std::move(record), Live(), Automatic());
  else m_book->OpenShort(std::move(record), Live(), Automatic());
  return true;
}

bool TradingStrategy::Leave(EL_RunState& state, bool isLong, const std::string& signal, const std::string& label,
                            const std::string& fromEntry, double price, int quantity) {
  if (!m_book) return false;
  // Without a position on that side the book would drop the record at once.
  if (m_book->MarketPosition(0) != (isLong ? 1 : -1)) {
    // Reports true although nothing was closed, so the caller sees the exit as dealt with rather
    // than refused.
    m_book->DiscardExit();
    return true;
  }
  auto record = std::make_unique<StrategyExit>(isLong, label, signal, state.CurrentBar(), state.GetBarDateTime(),
                                               isLong ? SellPrice(state, price) : BuyPrice(state, price), quantity,
                                               fromEntry);
  if (isLong) m_book->ExitLong(std::move(record), Live(), Automatic());
  else m_book->ExitShort(std::move(record), Live(), Automatic());
  return true;
}

bool TradingStrategy::Buy(EL_RunState& state, const std::string& signal, const std::string& entry, double price,
                          int quantity) {
  return Enter(state, true, signal, entry, price, quantity);
}

// Opens a short; closing a long is the job of ExitLong.
bool TradingStrategy::Sell(EL_RunState& state, const std::string& signal, const std::string& entry, double price,
                           int quantity) {
  return Enter(state, false, signal, entry, price, quantity);
}

bool TradingStrategy::ExitLong(EL_RunState& state, const std::string& signal, const std::string& label,
                               const std::string& fromEntry, double price, int quantity) {
  return Leave(state, true, signal, label, fromEntry, price, quantity);
}

// The flag names the side of the position being closed, not the direction of the trade, so this
// exit is priced as a purchase.
bool TradingStrategy::ExitShort(EL_RunState& state, const std::string& signal, const std::string& label,
                                const std::string& fromEntry, double price, int quantity) {
  return Leave(state, false, signal, label, fromEntry, price, quantity);
}
