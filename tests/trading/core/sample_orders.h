// Orders as the views' tests feed them.
#pragma once

#include "data/records_trading.h"
#include "trading/core/order_requests.h"

namespace test_support {

// An active pending buy of one lot of instrument 1 at PRICE, without stop,
// limit or expiry, placed 14.12.2026 09:00.
inline QueryResponse::GTC PendingOrder(int id, double price) {
  QueryResponse::GTC g;
  g.ID = id;
  g.INSTRUMENT = 1;
  g.SIDE = 1;
  g.LOTS = 1;
  g.PRICE = price;
  g.STOP = -1;
  g.LIMIT = -1;
  g.TIME = OleDateTime(2026, 12, 14, 9, 0, 0);
  g.EXPIRE = trading::NoExpiryDate();
  g.STATUS = "Active";
  return g;
}

}  // namespace test_support
