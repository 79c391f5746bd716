#pragma once
// Every record type of the trading server's replies (namespace
// QueryResponse, and the two account reply records).
#include "data/records_account.h"
#include "data/records_chat.h"
#include "data/records_market.h"
#include "data/records_trading.h"
