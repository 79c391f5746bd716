#pragma once
// The fixed-size records of the wire, as packed little-endian memory images.
// Commands append and read them whole; the record types of the data layer
// build themselves from these blocks.
#include <cstdint>

#pragma pack(push, 1)

// First logon of a session (no session text stored): login, password,
// version and mode; later logons: the session text alone. Unused bytes are 0.
struct LogonRequestRecord {
  char login[20];         // windows-1251, no terminator when all 20 are used
  char password[20];      // as the login
  char version[20];       // "4.5"
  char sessionText[39];   // NUL-terminated, at most 38 characters
  std::int32_t mode;      // the access mode chosen at login
};
static_assert(sizeof(LogonRequestRecord) == 103);

struct LogonReplyRecord {
  std::int32_t accountNumber;
  std::int32_t accountKind;
  char sessionText[39];   // NUL-terminated within the field
  std::int32_t accessLevel;
};
static_assert(sizeof(LogonReplyRecord) == 51);

// Key of a user-profile value: NUL-padded text.
struct UserProfileKey {
  char text[25];
};
static_assert(sizeof(UserProfileKey) == 25);

struct ChartRequestRecord {
  std::int32_t instrumentId;
  std::int32_t periodMinutes;
  std::int32_t barCount;
  double rangeStart;       // OLE automation dates
  double rangeEnd;
};
static_assert(sizeof(ChartRequestRecord) == 28);

// A market or pending order.
struct OrderRecord {
  std::int32_t instrumentId;
  std::uint8_t side;        // 1 buy, 0 sell (3 and 2 for automatic orders)
  double price;
  std::int32_t lots;
  double stop;              // -1: none
  double limit;             // -1: none
  std::uint8_t orderKind;   // 0, 1, 3, 20, 21
  std::int32_t tradeToClose;
  double expiry;            // OLE date; 35937.0 when none
  std::uint8_t trailingFlags;
  std::int32_t groupNumber;
  std::uint8_t active;
  double activationPrice;
};
static_assert(sizeof(OrderRecord) == 60);

struct QuoteRequestRecord {
  std::int32_t instrumentId;
  std::int32_t lots;
  double stop;
  double limit;
  std::uint8_t kind;        // 4, or 5 when open-only
  double expiry;
  std::uint8_t trailingFlags;
  std::uint8_t active;
  double activationPrice;
};
static_assert(sizeof(QuoteRequestRecord) == 43);

struct OrderStatusRecord {
  std::int32_t orderId;
  double price;
  std::int16_t status;
};
static_assert(sizeof(OrderStatusRecord) == 14);

struct QuoteStatusRecord {
  std::int32_t quoteId;
  double bid;
  double ask;
  std::int32_t status;
};
static_assert(sizeof(QuoteStatusRecord) == 24);

struct SysEventRecord {
  std::int32_t eventRecordId;
  std::int32_t account;
  std::int32_t eventId;     // the event kind
  double time;              // OLE date
  std::int32_t refId;       // the object the event concerns
};
static_assert(sizeof(SysEventRecord) == 24);

// One instrument of the instruments reply.
struct InstrumentWireRecord {
  std::int32_t instrumentId;
  char name[20];            // NUL-terminated within the field
  double pips;              // price of one point
  std::int32_t imm;         // lot size
  double interest;
  std::int32_t plId;
  double margin;
  std::int32_t comm;
  std::int32_t plInv;       // 1: invert profit and loss
  std::uint8_t isFourByteRate;
};
static_assert(sizeof(InstrumentWireRecord) == 65);

// Rates: bid and spread in points of the instrument's pip size.
struct ShortTickRecord {
  std::uint8_t instrumentId;
  double time;
  std::uint16_t bidPoints;
  std::uint8_t spreadPoints;
};
static_assert(sizeof(ShortTickRecord) == 12);

struct LongTickRecord {
  std::uint8_t instrumentId;
  double time;
  std::uint32_t bidPoints;
  std::uint16_t spreadPoints;
};
static_assert(sizeof(LongTickRecord) == 15);

// Bars: prices as integers of the chart reply's price divisor.
struct ShortBarRecord {
  double time;
  std::uint16_t open, close, high, low;
  std::uint16_t volume;
};
static_assert(sizeof(ShortBarRecord) == 18);

struct LongBarRecord {
  double time;
  std::uint32_t open, close, high, low;
  std::uint16_t volume;
};
static_assert(sizeof(LongBarRecord) == 26);

#pragma pack(pop)
