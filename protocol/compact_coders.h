#pragma once
// The sending side of the compact tick and bar forms: prices become integers
// of a multiplier (1 / pip size for ticks). The local dealing server writes
// rates and bars with these; the readers of the data layer read them back.
#include <cstdint>
#include <string>

#include "protocol/wire_records.h"

// Rounds half up: the integer part, plus 1 when the fraction is at least 0.5.
std::int64_t RoundHalfUp(double x);

// An instrument as the coders take it.
struct InstrumentRecord {
  std::int32_t id = 0;
  std::string name;   // UTF-8
  double pips = 0;    // price of one point
  std::int32_t imm = 0;
  double interest = 0;
  std::int32_t plId = 0;
  double margin = 0;
  std::int32_t comm = 0;
  std::int32_t plInv = 0;
  std::int32_t isFourByteRate = 0;
};

#pragma pack(push, 1)
// The same fields packed, the name as 20 windows-1251 bytes (cut, NUL-padded).
struct PackedInstrumentRecord {
  std::int32_t id;
  char name[20];
  double pips;
  std::int32_t imm;
  double interest;
  std::int32_t plId;
  double margin;
  std::int32_t comm;
  std::int32_t plInv;
  std::int32_t isFourByteRate;
};
#pragma pack(pop)
static_assert(sizeof(PackedInstrumentRecord) == 68);

PackedInstrumentRecord PackInstrument(const InstrumentRecord& instrument);
InstrumentRecord UnpackInstrument(const PackedInstrumentRecord& packed);

class TickCoder {
 public:
  TickCoder() = default;
  // Takes the id and multiplier round(1 / pips) of an instrument; throws
  // std::invalid_argument when the id or the pip size is not above 0.
  explicit TickCoder(const InstrumentRecord& instrument);

  // False (nothing changed) when an id is set already and differs. A
  // multiplier already set is kept.
  bool SetValues(std::int32_t instrumentId, double time, double bid, double ask, std::int32_t multiplier = 0);

  // Id within one byte, multiplier at least 1, both prices set.
  bool IsValid() const;

  // False when the coder is not valid or a value does not fit the form:
  // short: bid points below 65001, spread below 256; long: bid points within
  // 32 bits, spread below 65001. Negative points or spreads never fit.
  bool WriteShort(ShortTickRecord& out) const;
  bool WriteLong(LongTickRecord& out) const;
  // False when the tick is of another instrument or no multiplier is set.
  bool ReadShort(const ShortTickRecord& in);
  bool ReadLong(const LongTickRecord& in);

  std::int32_t GetInstrumentId() const { return m_instrumentId; }
  double GetTime() const { return m_time; }
  double GetBid() const { return m_bid; }
  double GetAsk() const { return m_ask; }
  std::int32_t GetMultiplier() const { return m_multiplier; }

 private:
  bool Points(std::int64_t& bid, std::int64_t& spread) const;
  void SetFromPoints(double time, std::uint64_t bid, std::uint64_t spread);

  std::int32_t m_instrumentId = 0;
  double m_time = 0;  // OLE date
  double m_bid = 0;
  double m_ask = 0;
  std::int32_t m_multiplier = 0;
};

class BarCoder {
 public:
  // Throws std::invalid_argument for a multiplier of 0.
  explicit BarCoder(std::int32_t multiplier);

  void SetValues(double time, double open, double close, double high, double low, std::int32_t volume);
  // The multiplier and all four prices are not 0.
  bool IsValid() const;

  // Prices become round(multiplier x price). False when the coder is not
  // valid or a price or the volume does not fit its field (16 bits in the
  // short form, 32 bits for long-form prices, 16 bits for every volume).
  bool WriteShort(ShortBarRecord& out) const;
  bool WriteLong(LongBarRecord& out) const;
  void ReadShort(const ShortBarRecord& in);
  void ReadLong(const LongBarRecord& in);

  double GetTime() const { return m_time; }
  double GetOpen() const { return m_open; }
  double GetClose() const { return m_close; }
  double GetHigh() const { return m_high; }
  double GetLow() const { return m_low; }
  std::int32_t GetVolume() const { return m_volume; }
  std::int32_t GetMultiplier() const { return m_multiplier; }

 private:
  bool Prices(std::int64_t limit, std::int64_t out[4]) const;
  // The short and long forms differ only in the width of their prices.
  template <typename Record>
  bool Write(Record& out) const;
  template <typename Record>
  void Read(const Record& in);

  double m_time = 0;
  double m_open = 0, m_close = 0, m_high = 0, m_low = 0;
  std::int32_t m_volume = 0;
  std::int32_t m_multiplier;
};
