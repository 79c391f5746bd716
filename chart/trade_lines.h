#pragma once
// The account's open trades and pending orders of the chart's instrument
// as labelled horizontal lines: each object keeps its own copy of the
// levels from the last table the chart view handed it and says whether
// that table changed anything.
#include <cstdint>
#include <map>
#include <string>

#include "chart/graph_element.h"
#include "data/records_trading.h"
#include "data/npp_table.h"
#include "platform/gdi/gdi_types.h"

class Gpp_PriceGraph;

class Gpp_TradeLinesBase : public Gpp_SystemObject {
 public:
  static constexpr platform::gdi::COLORREF kBuyColour = 0xFF0000;   // blue
  static constexpr platform::gdi::COLORREF kSellColour = 0xFF00FF;  // magenta

  explicit Gpp_TradeLinesBase(Gpp_PriceGraph* graph);

  bool hitTest(const Gpp_HitPoint&) override { return false; }
  bool isSelectable() override { return false; }
  bool editProperties(EL_RunState*) override { return false; }
  bool isDeletable() override { return false; }
  void onDataUpdate(EL_RunState*) override {}
  void onDataReload(EL_RunState*) override {}
  void writeAttributes(XML_Parser::Writer&) override {}

  // One level: the price (with "T" before it when trailing) ending at x,
  // an arrow left of it, the label left of the arrow, and the line from
  // the pane's left edge to x. Up: standing on the line in the buy colour;
  // down: hanging below it in the sell colour.
  void drawPriceLabel(Gpp_DrawingContext& dc, int x, int y, const std::string& label, double price, bool arrowUp,
                      bool trailing);

 protected:
  Gpp_PriceGraph* m_priceGraph;

 private:
  platform::gdi::HPEN m_buyPen;
  platform::gdi::HPEN m_sellPen;
};

class OpenTradeLines : public Gpp_TradeLinesBase {
 public:
  struct Line {
    bool isBuy = false;
    bool trailing = false;
    double open = 0;
    double stop = 0;  // the peak while trailing
    double limit = 0;
    bool operator==(const Line&) const = default;
  };

  explicit OpenTradeLines(Gpp_PriceGraph* graph);
  ~OpenTradeLines() override;

  // Takes the trades of the instrument; true when they differ from those
  // held (the chart must be drawn again).
  bool update(const Npp_Table<QueryResponse::TRADES>& table, std::int32_t instrument);
  static Line LineOf(const QueryResponse::TRADES& trade);
  const std::map<std::int32_t, Line>& lines() const { return m_lines; }

  void draw(Gpp_DrawingContext& dc) override;
  std::int32_t classId() override { return 13; }
  std::string classKey() override { return "OpenTradeLines"; }
  std::string displayName() override;

 private:
  std::map<std::int32_t, Line> m_lines;
};

class GTCLines : public Gpp_TradeLinesBase {
 public:
  struct Line {
    bool isBuy = false;
    bool trailing = false;
    double price = 0;  // the peak while trailing
    bool operator==(const Line&) const = default;
  };

  explicit GTCLines(Gpp_PriceGraph* graph);
  ~GTCLines() override;

  bool update(const Npp_Table<QueryResponse::GTC>& table, std::int32_t instrument);
  static Line LineOf(const QueryResponse::GTC& order);
  const std::map<std::int32_t, Line>& lines() const { return m_lines; }

  void draw(Gpp_DrawingContext& dc) override;
  std::int32_t classId() override { return 14; }
  std::string classKey() override { return "GTCLines"; }
  std::string displayName() override;

 private:
  std::map<std::int32_t, Line> m_lines;
};
