#pragma once
// The records of the six account tables that are also cached on disk: open
// trades, settled positions, pending orders, the account summary, the orders
// journal and the position review. Stream form on the wire; one XML child
// element per field (named as the field) in the cache files.
//
// Field names are those of the wire format and the cache files; the fields
// lie in the order of the wire.
#include <string>

#include "data/record_macros.h"
#include "foundation/ole_date_time.h"

namespace QueryResponse {

// Open trades, query 122.
struct TRADES {
  int ID = 0;
  double CLOSERATE = 0;
  int STATUS = 0;
  OleDateTime OPENTIME;
  int SIDE = 0;  // 1 buy, 0 sell
  std::string ACCOUNT;
  double PL = 0;
  int INSTRUMENT = 0;
  double OPENRATE = 0;
  int LOTS = 0;
  double INTEREST = 0;
  double COMM = 0;
  std::string REASON;
  double LIMIT = 0;
  double STOP = 0;
  double TRAIL = 0;
  OleDateTime EXPIRE;
  int GID = 0;
  double PEAK = 0;
  double ACTRATE = 0;

  QUERY_RESPONSE_STREAM_RECORD(TRADES);
  QUERY_RESPONSE_XML_RECORD(TRADES);
  std::string dump() const;
};

// Settled (closed) positions, query 73.
struct SETTLED {
  int ID = 0;
  std::string ACCOUNT;
  std::string BUYSELL;
  int LOTS = 0;
  int INSTRUMENT = 0;
  double OPENRATE = 0;
  double CLOSERATE = 0;
  OleDateTime OPENTIME;
  OleDateTime CLOSETIME;
  double INTEREST = 0;
  double COMM = 0;
  int OPENORDERID = 0;
  int CLOSEORDERID = 0;
  double PL = 0;
  std::string REASON;

  QUERY_RESPONSE_STREAM_RECORD(SETTLED);
  QUERY_RESPONSE_XML_RECORD(SETTLED);
  std::string dump() const;
};

// Pending orders, query 119. STATUS is a text and TRAIL an int here.
struct GTC {
  int ID = 0;
  std::string ACCOUNT;
  int SIDE = 0;
  int LOTS = 0;
  int INSTRUMENT = 0;
  double PRICE = 0;
  double STOP = 0;
  double LIMIT = 0;
  OleDateTime TIME;
  std::string REASON;
  std::string STATUS;
  OleDateTime EXPIRE;
  int TRAIL = 0;
  int GID = 0;
  double PEAK = 0;
  double ACTRATE = 0;

  QUERY_RESPONSE_STREAM_RECORD(GTC);
  QUERY_RESPONSE_XML_RECORD(GTC);
  std::string dump() const;
};

// The account summary, query 133.
struct ACCOUNT_STATE {
  double BEGBALANCE = 0;
  double DEPOSIT = 0;
  double WITHDRAW = 0;
  double CURRBALANCE = 0;
  double PL = 0;
  double REVALUE = 0;
  double EQUITY = 0;
  double USEDMARGIN = 0;
  double USABLEMARGIN = 0;
  double INTEREST = 0;
  std::string ACCOUNT;
  double COMM = 0;
  double SELFFUNDS = 0;
  double CLUBFUNDS = 0;
  double CLUBRET = 0;
  double DEBT = 0;
  double PRIZE = 0;

  QUERY_RESPONSE_STREAM_RECORD(ACCOUNT_STATE);
  QUERY_RESPONSE_XML_RECORD(ACCOUNT_STATE);
  std::string dump() const;
};

// The orders journal, query 79. NTYPE and NSTATUS are the numeric codes,
// TYPE and STATUS their texts.
struct HISTORY {
  int TRAIL = 0;
  int GID = 0;
  OleDateTime EXPIRE;
  int NTYPE = 0;
  int NSTATUS = 0;
  double CLIENTRATE = 0;
  OleDateTime CANCELTIME;
  int ID = 0;
  int USERID = 0;
  std::string BUYSELL;
  double PRICE = 0;
  int LOTS = 0;
  int INSTRUMENT = 0;
  double STOP = 0;
  double LIMIT = 0;
  OleDateTime TIME;
  std::string TYPE;
  double MARKETRATE = 0;
  std::string ACCOUNT;
  int TRADEID = 0;
  std::string STATUS;
  std::string REASON;
  double ACTRATE = 0;

  QUERY_RESPONSE_STREAM_RECORD(HISTORY);
  QUERY_RESPONSE_XML_RECORD(HISTORY);
  std::string dump() const;
};

// Positions summed per instrument, query 125.
struct POSITION_REVIEW {
  std::string INSTNAME;
  std::string BUYSELL;
  int TOTALVOLUME = 0;
  double AVERAGERATE = 0;
  double CURRENTRATE = 0;
  double UNREALIZEDPL = 0;
  double REALIZEDPL = 0;
  double SLRATE = 0;
  double LIMITEDLOSS = 0;
  double TPRATE = 0;
  double LIMITEDPROFIT = 0;
  double TOTALPL = 0;
  int INSTRUMENT = 0;
  int TRAIL = 0;
  int STATUS = 0;
  double PEAK = 0;
  int GID = 0;
  double ACTRATE = 0;

  QUERY_RESPONSE_STREAM_RECORD(POSITION_REVIEW);
  QUERY_RESPONSE_XML_RECORD(POSITION_REVIEW);
  // The empty text: the position review has no dump.
  std::string dump() const { return {}; }
};

}  // namespace QueryResponse
