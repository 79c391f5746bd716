/*
 * Describes each account record once, as a table of labels and member pointers, and hands that
 * table to two macros, one for the stream form on the wire and one for the XML form in the cache
 * files. The dumps do not use the tables: each is a handwritten format string with its own
 * argument list. A new field therefore has to go into the struct, the table and, where the record
 * has a dump, both the format and its arguments, at the same position in each.
 */
#include "data/records_trading.h"

#include "data/record_fields.h"

namespace QueryResponse {
namespace {

using detail::DumpDate;
using detail::Field;
using platform::text::FormatC;

// Reads left to right, then down, in the order of the struct's members. LIMIT comes before STOP
// here and after it in the GTC and HISTORY tables; both are doubles, so a swapped pair would
// compile and exchange the two prices without an error.
constexpr Field<TRADES> kTradesFields[] = {
    {"ID", &TRADES::ID},         {"CLOSERATE", &TRADES::CLOSERATE}, {"STATUS", &TRADES::STATUS},
    {"OPENTIME", &TRADES::OPENTIME}, {"SIDE", &TRADES::SIDE},       {"ACCOUNT", &TRADES::ACCOUNT},
    {"PL", &TRADES::PL},         {"INSTRUMENT", &TRADES::INSTRUMENT}, {"OPENRATE", &TRADES::OPENRATE},
    {"LOTS", &TRADES::LOTS},     {"INTEREST", &TRADES::INTEREST},   {"COMM", &TRADES::COMM},
    {"REASON", &TRADES::REASON}, {"LIMIT", &TRADES::LIMIT},         {"STOP", &TRADES::STOP},
    {"TRAIL", &TRADES::TRAIL},   {"EXPIRE", &TRADES::EXPIRE},       {"GID", &TRADES::GID},
    {"PEAK", &TRADES::PEAK},     {"ACTRATE", &TRADES::ACTRATE},
};

// The labels also name the XML elements, so renaming one parts the reader from cache files already
// written with the old name. The order of the entries belongs to the wire form.
constexpr Field<SETTLED> kSettledFields[] = {
    {"ID", &SETTLED::ID},
    {"ACCOUNT", &SETTLED::ACCOUNT},
    {"BUYSELL", &SETTLED::BUYSELL},
    {"LOTS", &SETTLED::LOTS},
    {"INSTRUMENT", &SETTLED::INSTRUMENT},
    {"OPENRATE", &SETTLED::OPENRATE},
    {"CLOSERATE", &SETTLED::CLOSERATE},
    {"OPENTIME", &SETTLED::OPENTIME},
    {"CLOSETIME", &SETTLED::CLOSETIME},
    {"INTEREST", &SETTLED::INTEREST},
    {"COMM", &SETTLED::COMM},
    {"OPENORDERID", &SETTLED::OPENORDERID},
    {"CLOSEORDERID", &SETTLED::CLOSEORDERID},
    {"PL", &SETTLED::PL},
    {"REASON", &SETTLED::REASON},
};

// The member pointer carries the field's type, which is how STATUS is handled as text and TRAIL as
// an int here although TRADES has an int and a double under the same labels. Copying rows between
// tables is fine only if the struct is changed too.
constexpr Field<GTC> kGtcFields[] = {
    {"ID", &GTC::ID},       {"ACCOUNT", &GTC::ACCOUNT}, {"SIDE", &GTC::SIDE},     {"LOTS", &GTC::LOTS},
    {"INSTRUMENT", &GTC::INSTRUMENT}, {"PRICE", &GTC::PRICE}, {"STOP", &GTC::STOP}, {"LIMIT", &GTC::LIMIT},
    {"TIME", &GTC::TIME},   {"REASON", &GTC::REASON},   {"STATUS", &GTC::STATUS}, {"EXPIRE", &GTC::EXPIRE},
    {"TRAIL", &GTC::TRAIL}, {"GID", &GTC::GID},         {"PEAK", &GTC::PEAK},     {"ACTRATE", &GTC::ACTRATE},
};

// ACCOUNT is the one text among doubles and sits between INTEREST and COMM, not at the front;
// moving it would shift the reading of the fields after it.
constexpr Field<ACCOUNT_STATE> kAccountStateFields[] = {
    {"BEGBALANCE", &ACCOUNT_STATE::BEGBALANCE},
    {"DEPOSIT", &ACCOUNT_STATE::DEPOSIT},
    {"WITHDRAW", &ACCOUNT_STATE::WITHDRAW},
    {"CURRBALANCE", &ACCOUNT_STATE::CURRBALANCE},
    {"PL", &ACCOUNT_STATE::PL},
    {"REVALUE", &ACCOUNT_STATE::REVALUE},
    {"EQUITY", &ACCOUNT_STATE::EQUITY},
    {"USEDMARGIN", &ACCOUNT_STATE::USEDMARGIN},
    {"USABLEMARGIN", &ACCOUNT_STATE::USABLEMARGIN},
    {"INTEREST", &ACCOUNT_STATE::INTEREST},
    {"ACCOUNT", &ACCOUNT_STATE::ACCOUNT},
    {"COMM", &ACCOUNT_STATE::COMM},
    {"SELFFUNDS", &ACCOUNT_STATE::SELFFUNDS},
    {"CLUBFUNDS", &ACCOUNT_STATE::CLUBFUNDS},
    {"CLUBRET", &ACCOUNT_STATE::CLUBRET},
    {"DEBT", &ACCOUNT_STATE::DEBT},
    {"PRIZE", &ACCOUNT_STATE::PRIZE},
};

// The numeric NTYPE and NSTATUS come early and their texts TYPE and STATUS much later, so the
// pairs are not neighbours on the wire. The identifying ID is only the eighth field.
constexpr Field<HISTORY> kHistoryFields[] = {
    {"TRAIL", &HISTORY::TRAIL},           {"GID", &HISTORY::GID},
    {"EXPIRE", &HISTORY::EXPIRE},         {"NTYPE", &HISTORY::NTYPE},
    {"NSTATUS", &HISTORY::NSTATUS},       {"CLIENTRATE", &HISTORY::CLIENTRATE},
    {"CANCELTIME", &HISTORY::CANCELTIME}, {"ID", &HISTORY::ID},
    {"USERID", &HISTORY::USERID},         {"BUYSELL", &HISTORY::BUYSELL},
    {"PRICE", &HISTORY::PRICE},           {"LOTS", &HISTORY::LOTS},
    {"INSTRUMENT", &HISTORY::INSTRUMENT}, {"STOP", &HISTORY::STOP},
    {"LIMIT", &HISTORY::LIMIT},           {"TIME", &HISTORY::TIME},
    {"TYPE", &HISTORY::TYPE},             {"MARKETRATE", &HISTORY::MARKETRATE},
    {"ACCOUNT", &HISTORY::ACCOUNT},       {"TRADEID", &HISTORY::TRADEID},
    {"STATUS", &HISTORY::STATUS},         {"REASON", &HISTORY::REASON},
    {"ACTRATE", &HISTORY::ACTRATE},
};

// PEAK precedes GID here, while TRADES and GTC have GID first. One is a double and the other an
// int, so the order cannot be carried over from those tables.
constexpr Field<POSITION_REVIEW> kPositionReviewFields[] = {
    {"INSTNAME", &POSITION_REVIEW::INSTNAME},
    {"BUYSELL", &POSITION_REVIEW::BUYSELL},
    {"TOTALVOLUME", &POSITION_REVIEW::TOTALVOLUME},
    {"AVERAGERATE", &POSITION_REVIEW::AVERAGERATE},
    {"CURRENTRATE", &POSITION_REVIEW::CURRENTRATE},
    {"UNREALIZEDPL", &POSITION_REVIEW::UNREALIZEDPL},
    {"REALIZEDPL", &POSITION_REVIEW::REALIZEDPL},
    {"SLRATE", &POSITION_REVIEW::SLRATE},
    {"LIMITEDLOSS", &POSITION_REVIEW::LIMITEDLOSS},
    {"TPRATE", &POSITION_REVIEW::TPRATE},
    {"LIMITEDPROFIT", &POSITION_REVIEW::LIMITEDPROFIT},
    {"TOTALPL", &POSITION_REVIEW::TOTALPL},
    {"INSTRUMENT", &POSITION_REVIEW::INSTRUMENT},
    {"TRAIL", &POSITION_REVIEW::TRAIL},
    {"STATUS", &POSITION_REVIEW::STATUS},
    {"PEAK", &POSITION_REVIEW::PEAK},
    {"GID", &POSITION_REVIEW::GID},
    {"ACTRATE", &POSITION_REVIEW::ACTRATE},
};

}  // namespace

// Both macros of a record must get the same table, so that what is cached on disk has the same
// fields as what arrived from the server.
QUERY_RESPONSE_DEFINE_STREAM_RECORD(TRADES, kTradesFields)
QUERY_RESPONSE_DEFINE_XML_RECORD(TRADES, kTradesFields)
QUERY_RESPONSE_DEFINE_STREAM_RECORD(SETTLED, kSettledFields)
QUERY_RESPONSE_DEFINE_XML_RECORD(SETTLED, kSettledFields)
QUERY_RESPONSE_DEFINE_STREAM_RECORD(GTC, kGtcFields)
QUERY_RESPONSE_DEFINE_XML_RECORD(GTC, kGtcFields)
QUERY_RESPONSE_DEFINE_STREAM_RECORD(ACCOUNT_STATE, kAccountStateFields)
QUERY_RESPONSE_DEFINE_XML_RECORD(ACCOUNT_STATE, kAccountStateFields)
QUERY_RESPONSE_DEFINE_STREAM_RECORD(HISTORY, kHistoryFields)
QUERY_RESPONSE_DEFINE_XML_RECORD(HISTORY, kHistoryFields)
QUERY_RESPONSE_DEFINE_STREAM_RECORD(POSITION_REVIEW, kPositionReviewFields)
QUERY_RESPONSE_DEFINE_XML_RECORD(POSITION_REVIEW, kPositionReviewFields)

std::string TRADES::dump() const {
  // The format has 20 conversions, matched to the arguments by position: %d for an int, %f for a
  // double and %s for a character pointer, which is why texts and dates go through c_str. The date
  // texts are temporaries that live until the call has finished. Rates and money alike get four
  // decimals, so 1.23456 prints as 1.2346.
  return FormatC(
      "ID = %d,\t CLOSERATE = %.4f,\t STATUS = %d,\t OPENTIME = %s,\t SIDE = %d,\t ACCOUNT = %s,\t PL = %.4f,\t "
      "INSTRUMENT = %d,\t OPENRATE = %.4f,\t LOTS = %d,\t INTEREST = %.4f,\t COMM = %.4f,\t REASON = %s,\t "
      "LIMIT = %.4f,\t STOP = %.4f,\t TRAIL = %.4f,\t EXPIRE = %s,\t GID = %d,\t PEAK = %.4f,\t ACTRATE = %.4f",
      ID, CLOSERATE, STATUS, DumpDate(OPENTIME).c_str(), SIDE, ACCOUNT.c_str(), PL, INSTRUMENT, OPENRATE, LOTS,
      INTEREST, COMM, REASON.c_str(), LIMIT, STOP, TRAIL, DumpDate(EXPIRE).c_str(), GID, PEAK, ACTRATE);
}

std::string SETTLED::dump() const {
  // Rates keep four decimals but INTEREST, COMM and PL only two, unlike in the TRADES dump: an
  // interest of -0.0042 shows there in full and here as -0.00.
  return FormatC(
      "Id = %d,\t Account = %s,\t Buysell = %s,\t Lots = %d,\t Instrument = %d,\t Openrate = %.4f,\t "
      "Closerate = %.4f,\t Opentime = %s,\t Closetime = %s,\t Interest = %.2f,\t Comm = %.2f,\t "
      "Openorderid = %d,\t Closeorderid = %d,\t Pl = %.2f,\t Reason = %s",
      ID, ACCOUNT.c_str(), BUYSELL.c_str(), LOTS, INSTRUMENT, OPENRATE, CLOSERATE, DumpDate(OPENTIME).c_str(),
      DumpDate(CLOSETIME).c_str(), INTEREST, COMM, OPENORDERID, CLOSEORDERID, PL, REASON.c_str());
}

std::string GTC::dump() const {
  // STATUS needs %s and TRAIL %d, the reverse of the TRADES dump. Texts and dates are followed by
  // a tab before the comma, which code that splits this output has to allow for.
  return FormatC(
      "Id = %d,\t ACCOUNT = %s\t ,\t SIDE = %d,\t LOTS = %d,\t INSTRUMENT = %d,\t PRICE = %.4f,\t STOP = %.4f,\t "
      "LIMIT = %.4f,\t TIME = %s\t ,\t REASON = %s\t ,\t STATUS = %s\t ,\t EXPIRE = %s\t ,\t TRAIL = %d,\t "
      "GID = %d,\t PEAK = %.4f,\t ACTRATE = %.4f",
      ID, ACCOUNT.c_str(), SIDE, LOTS, INSTRUMENT, PRICE, STOP, LIMIT, DumpDate(TIME).c_str(), REASON.c_str(),
      STATUS.c_str(), DumpDate(EXPIRE).c_str(), TRAIL, GID, PEAK, ACTRATE);
}

std::string ACCOUNT_STATE::dump() const {
  // Breaks the line after each field, so one record spans many lines of output. The single %s has
  // to stay eleventh, level with ACCOUNT in the arguments; one place off, a double would be read
  // as a pointer.
  return FormatC(
      "begbalance = %.2f, \r\n deposit = %.2f, \r\n withdraw = %.2f, \r\n currbalance = %.2f, \r\n pl = %.2f, "
      "\r\n revalue = %.2f, \r\n equity = %.2f, \r\n usedmargin = %.2f, \r\n usablemargin = %.2f, \r\n "
      "interest = %.2f, \r\n ACCOUNT = %s, \r\n comm = %.2f, \r\n selffunds = %.2f, \r\n clubfunds = %.2f, \r\n "
      "clubret = %.2f, \r\n debt = %.2f, \r\n prize = %.2f  \r\n",
      BEGBALANCE, DEPOSIT, WITHDRAW, CURRBALANCE, PL, REVALUE, EQUITY, USEDMARGIN, USABLEMARGIN, INTEREST,
      ACCOUNT.c_str(), COMM, SELFFUNDS, CLUBFUNDS, CLUBRET, DEBT, PRIZE);
}

std::string HISTORY::dump() const {
  // The codes NTYPE and NSTATUS print with %d, their texts TYPE and STATUS with %s. The output
  // ends in a comma and a tab, so splitting it at commas leaves an empty last piece.
  return FormatC(
      "TRAIL = %d,\tGID = %d,\tEXPIRE = %s,\tNTYPE = %d,\tNSTATUS = %d,\tCLIENTRATE = %.4f,\tCANCELTIME = %s,\t"
      "ID = %d,\tUSERID = %d,\tBUYSELL = %s,\tPRICE = %.4f,\tLOTS = %d,\tINSTRUMENT = %d,\tSTOP = %.4f,\t"
      "LIMIT = %.4f,\tTIME = %s,\tTYPE = %s,\tMARKETRATE = %.4f,\tACCOUNT = %s,\tTRADEID = %d,\tSTATUS = %s,\t"
      "REASON = %s,\tACTRATE = %.4f,\t",
      TRAIL, GID, DumpDate(EXPIRE).c_str(), NTYPE, NSTATUS, CLIENTRATE, DumpDate(CANCELTIME).c_str(), ID, USERID,
      BUYSELL.c_str(), PRICE, LOTS, INSTRUMENT, STOP, LIMIT, DumpDate(TIME).c_str(), TYPE.c_str(), MARKETRATE,
      ACCOUNT.c_str(), TRADEID, STATUS.c_str(), REASON.c_str(), ACTRATE);
}

}  // namespace QueryResponse
