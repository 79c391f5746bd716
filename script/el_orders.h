#pragma once
// Trading-order statements (Buy, Sell, ExitLong, ExitShort), their timings
// and quantities, with the fill check the strategy uses on each bar.
#include <memory>
#include <optional>
#include <string>

#include "script/el_node.h"

namespace script {

class ELang_TradeOrder;

// An order queued by an order statement. The price is fixed, or computed from
// the timing's price expression (not owned) on the bar after the issuing one.
struct EL_OrderRequest {
  EL_OrderRequest(std::string signal, double fixedPrice) : signalName(std::move(signal)), price(fixedPrice) {}
  EL_OrderRequest(std::string signal, ELang_Expression* expression)
      : signalName(std::move(signal)), priceExpression(expression) {}
  // The strategy runs it at the start of the next bar (through RunBar): the
  // price becomes the expression's value one bar ago, the issuing bar.
  void Run(EL_RunState& state);

  std::string signalName;  // upper case
  double price = 0;
  ELang_Expression* priceExpression = nullptr;
  int done = 0;  // set by the strategy once the order filled
};

// What order statements need of the strategy they run under: its order
// lists, its open entries and its fills. The run state's execution context
// implements it.
class EL_OrderHost {
 public:
  virtual ~EL_OrderHost() = default;
  virtual void AddOnCloseOrder(ELang_TradeOrder& order, EL_OrderRequest request) = 0;
  virtual void AddAtMarketOrder(ELang_TradeOrder& order, EL_OrderRequest request) = 0;
  virtual void AddAtPriceOrder(ELang_TradeOrder& order, EL_OrderRequest request) = 0;
  // The bar index on which the signal's open entry of that name was filled.
  virtual std::optional<int> FindSignalEntry(const std::string& signal, const std::string& entry) = 0;
  virtual bool Buy(EL_RunState& state, const std::string& signal, const std::string& entry, double price,
                   int quantity) = 0;
  virtual bool Sell(EL_RunState& state, const std::string& signal, const std::string& entry, double price,
                    int quantity) = 0;
  virtual bool ExitLong(EL_RunState& state, const std::string& signal, const std::string& label,
                        const std::string& fromEntry, double price, int quantity) = 0;
  virtual bool ExitShort(EL_RunState& state, const std::string& signal, const std::string& label,
                         const std::string& fromEntry, double price, int quantity) = 0;
};

// When an order is to be filled: this bar on close (34), next bar at market
// (35), or at a price (36; or lower 37, or higher 38).
class ELang_OrderTiming : public ELang_Node {
 public:
  // `kind` is one of the node types 34..38; price orders take a price.
  explicit ELang_OrderTiming(int kind, EL_ExprPtr price = nullptr, bool relativeToEntry = false)
      : m_kind(kind), m_price(std::move(price)), m_relative(relativeToEntry) {}
  int TypeId() const override { return m_kind; }
  bool IsEqual(const ELang_Node* other) const override;
  EL_NodePtr Clone(ELang_Script* target) const override;
  std::string ToSource() const override;
  bool IsPriceOrder() const { return m_kind >= EL_NodePriceOrder && m_kind <= EL_NodeOrHigher; }

  // Whether a bar whose range runs from `a` to `b` fills the order at
  // `price`; `fill` then holds the fill price (unchanged for 34..36). A
  // price that is no positive number never fills a price order.
  bool CanFill(double a, double b, double price, double& fill) const;
  bool TestFill(double a, double b, double price, double& fill) const { return CanFill(a, b, price, fill); }

  ELang_Expression* Price() const { return m_price.get(); }
  bool RelativeToEntry() const { return m_relative; }

  // Queues the order with the strategy by this timing.
  void Submit(EL_RunState& state, ELang_TradeOrder& order);

 private:
  int m_kind;
  EL_ExprPtr m_price;
  bool m_relative;
};

class ELang_Quantity : public ELang_Node {
 public:
  ELang_Quantity(EL_ExprPtr amount, bool total) : m_amount(std::move(amount)), m_total(total) {}
  int TypeId() const override { return EL_NodeQuantity; }
  bool IsEqual(const ELang_Node* other) const override;
  EL_NodePtr Clone(ELang_Script* target) const override;
  std::string ToSource() const override;
  ELang_Expression* Amount() const { return m_amount.get(); }
  bool Total() const { return m_total; }
  // The amount at the current bar, truncated: as an entry's quantity, and as
  // an exit's (negated with TOTAL: that many over all matching entries).
  int EvaluateEntry(EL_RunState& state) const;
  int EvaluateExit(EL_RunState& state) const;

 private:
  EL_ExprPtr m_amount;
  bool m_total;
};

class ELang_TradeOrder : public ELang_Node {
 public:
  // `kind` is 30 Buy, 31 Sell, 32 ExitLong or 33 ExitShort. Without a timing
  // the order is filled this bar on close.
  ELang_TradeOrder(int kind, std::string entryName, std::unique_ptr<ELang_OrderTiming> timing,
                   std::unique_ptr<ELang_Quantity> quantity, std::string fromEntry = {});
  int TypeId() const override { return m_kind; }
  bool IsEqual(const ELang_Node* other) const override;
  EL_NodePtr Clone(ELang_Script* target) const override;
  std::string ToSource() const override;
  bool IsExit() const { return m_kind == EL_NodeExitLong || m_kind == EL_NodeExitShort; }

  // Queues the order; never fills it.
  void Execute(EL_RunState& state) override;
  // Whether a bar from low to high fills the queued order, and the fill.
  bool TryFill(EL_RunState& state, double low, double high, const EL_OrderRequest& request);
  // Opens or closes positions through the strategy at that price.
  bool Fill(EL_RunState& state, double price, const std::string& signal);

  const std::string& EntryName() const { return m_entry; }
  const std::string& FromEntry() const { return m_fromEntry; }
  ELang_OrderTiming* Timing() const { return m_timing.get(); }
  ELang_Quantity* Quantity() const { return m_quantity.get(); }

 private:
  int m_kind;
  std::string m_entry;
  std::unique_ptr<ELang_OrderTiming> m_timing;
  std::unique_ptr<ELang_Quantity> m_quantity;
  std::string m_fromEntry;
};

}  // namespace script
