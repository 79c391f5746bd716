/*
 * Compares, copies and prints order statements, and tests whether a bar's range reaches an order's
 * price. An order holds a timing and an optional quantity, and builds each result from its own
 * kind and names plus what these two return. Copies are deep: the target script is handed down to
 * the copies of the price and amount expressions.
 */
#include "script/el_orders.h"

namespace script {

bool ELang_OrderTiming::IsEqual(const ELang_Node* other) const {
  if (!other || other->TypeId() != TypeId()) return false;
  const auto* o = static_cast<const ELang_OrderTiming*>(other);
  return o->m_relative == m_relative && EL_NodesEqual(m_price.get(), o->m_price.get());
}

EL_NodePtr ELang_OrderTiming::Clone(ELang_Script* target) const {
  return std::make_unique<ELang_OrderTiming>(m_kind, EL_CloneAs(m_price.get(), target), m_relative);
}

std::string ELang_OrderTiming::ToSource() const {
  switch (m_kind) {
    case EL_NodeThisBarOnClose: return "This Bar on Close";
    case EL_NodeNextBarAtMarket: return "Next Bar at Market";
    default: break;
  }
  std::string text = std::string("Next Bar ") + (m_relative ? "At$ " : "at ") + EL_SourceOf(m_price.get());
  if (m_kind == EL_NodeOrLower) text += " Or Lower";
  if (m_kind == EL_NodeOrHigher) text += " Or Higher";
  return text;
}

// The fill is the order price, or the near end of the range when the whole bar lies beyond it. Or
// Higher at 100: a bar 95 to 110 fills at 100, a bar 105 to 110 at 105. Or Lower at 100: a bar 90
// to 95 fills at 95. The negated comparisons also refuse a NaN price.
bool ELang_OrderTiming::CanFill(double a, double b, double price, double& fill) const {
  switch (m_kind) {
    case EL_NodeOrHigher:
      if (!(price > 0) || !(b >= price)) return false;
      fill = a > price ? a : price;
      return true;
    case EL_NodeOrLower:
      if (!(price > 0) || !(a <= price)) return false;
      fill = b < price ? b : price;
      return true;
    default:
      return true;
  }
}

bool ELang_Quantity::IsEqual(const ELang_Node* other) const {
  if (!other || other->TypeId() != EL_NodeQuantity) return false;
  const auto* o = static_cast<const ELang_Quantity*>(other);
  return o->m_total == m_total && EL_NodesEqual(m_amount.get(), o->m_amount.get());
}

EL_NodePtr ELang_Quantity::Clone(ELang_Script* target) const {
  return std::make_unique<ELang_Quantity>(EL_CloneAs(m_amount.get(), target), m_total);
}

std::string ELang_Quantity::ToSource() const {
  return EL_SourceOf(m_amount.get()) + " Lots" + (m_total ? " Total" : "");
}

ELang_TradeOrder::ELang_TradeOrder(int kind, std::string entryName,
                                   std::unique_ptr<ELang_OrderTiming> timing,
                                   std::unique_ptr<ELang_Quantity> quantity, std::string fromEntry)
    : m_kind(kind), m_entry(std::move(entryName)), m_timing(std::move(timing)),
      m_quantity(std::move(quantity)), m_fromEntry(std::move(fromEntry)) {
  // Keeps m_timing non-null from here on; ToSource dereferences it without a check, while a null
  // quantity stays allowed.
  if (!m_timing) m_timing = std::make_unique<ELang_OrderTiming>(EL_NodeThisBarOnClose);
}

bool ELang_TradeOrder::IsEqual(const ELang_Node* other) const {
  if (!other || other->TypeId() != TypeId()) return false;
  const auto* o = static_cast<const ELang_TradeOrder*>(other);
  return o->m_entry == m_entry && o->m_fromEntry == m_fromEntry &&
         EL_NodesEqual(m_timing.get(), o->m_timing.get()) &&
         EL_NodesEqual(m_quantity.get(), o->m_quantity.get());
}

EL_NodePtr ELang_TradeOrder::Clone(ELang_Script* target) const {
  return std::make_unique<ELang_TradeOrder>(m_kind, m_entry, EL_CloneAs(m_timing.get(), target),
                                            EL_CloneAs(m_quantity.get(), target), m_fromEntry);
}

std::string ELang_TradeOrder::ToSource() const {
  static const char* const names[] = {"Buy", "Sell", "ExitLong", "ExitShort"};
  // The table follows the node numbers 30 to 33, so 32 - 30 = 2 gives "ExitLong". Another kind
  // would index outside it.
  std::string text = names[m_kind - EL_NodeBuy];
  text += " ('" + m_entry + "')";
  if (IsExit() && !m_fromEntry.empty()) text += " From Entry ('" + m_fromEntry + "')";
  if (m_quantity) text += " " + m_quantity->ToSource();
  text += " " + m_timing->ToSource();
  return text;
}

}  // namespace script
