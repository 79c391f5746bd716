#pragma once
// Shared middle layers of the concrete command classes: a payload that is one
// packed record, and a payload of rates.
#include <cstdint>
#include <vector>

#include "protocol/command.h"
#include "protocol/wire_records.h"

// A command whose whole payload is one packed record.
template <typename Record>
class FixedRecordCommand : public CCommand<> {
 public:
  Record& GetRecord() { return m_record; }
  const Record& GetRecord() const { return m_record; }

 protected:
  FixedRecordCommand(CommandType type, CommandId id) : CCommand<>(type, id) {}
  bool SerializePayload(CIOBuffer& buffer) const override { return buffer.AddData(m_record); }
  void DeSerializePayload(CIOBuffer& buffer) override { buffer.GetData(m_record); }

 private:
  Record m_record{};
};

// One rate as carried by either tick form.
struct RateTick {
  std::uint8_t instrumentId = 0;
  double time = 0;                 // OLE date
  std::uint32_t bidPoints = 0;
  std::uint32_t spreadPoints = 0;
};

// The rates layout of the cmdRates and cmdGetRate responses: u8 short
// count, u8 long count, the 12-byte short ticks, then the 15-byte long ticks.
class RatesCommand : public CCommand<> {
 public:
  std::vector<ShortTickRecord>& ShortTicks() { return m_short; }
  const std::vector<ShortTickRecord>& ShortTicks() const { return m_short; }
  std::vector<LongTickRecord>& LongTicks() { return m_long; }
  const std::vector<LongTickRecord>& LongTicks() const { return m_long; }

  // Every tick in payload order (short ones first).
  std::vector<RateTick> Ticks() const;
  std::size_t TickCount() const { return m_short.size() + m_long.size(); }

 protected:
  RatesCommand(CommandType type, CommandId id) : CCommand<>(type, id) {}
  // False when either list holds more than 255 ticks.
  bool SerializePayload(CIOBuffer& buffer) const override;
  void DeSerializePayload(CIOBuffer& buffer) override;

 private:
  std::vector<ShortTickRecord> m_short;
  std::vector<LongTickRecord> m_long;
};

// The query result layout shared by the cmdTransparent and
// cmdTransparentBlob responses: u32 record count, u32 byte length, the
// records' bytes. The record readers of the data layer read either alike.
// A record takes a byte at least, so a count above a non-zero byte length
// is damage; a count without bytes is read as no records.
class QueryResultCommand : public CCommand<> {
 public:
  std::uint32_t GetRecordCount() const { return m_recordCount; }
  std::uint32_t GetByteLength() const { return static_cast<std::uint32_t>(m_bytes.size()); }
  // Null when there are no bytes.
  const std::uint8_t* GetBytes() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }
  void SetRecords(std::uint32_t count, const void* bytes, std::uint32_t length);
  // A new buffer holding a copy of the records' bytes, to read them from.
  CIOBuffer* CreateRecordBuffer() const;

 protected:
  QueryResultCommand(CommandType type, CommandId id) : CCommand<>(type, id) {}
  bool SerializePayload(CIOBuffer& buffer) const override;
  void DeSerializePayload(CIOBuffer& buffer) override;

 private:
  std::uint32_t m_recordCount = 0;
  std::vector<std::uint8_t> m_bytes;
};

// Reads `count` packed records whose bytes must all be there before the
// vector is sized.
template <typename Record>
void ReadRecords(CIOBuffer& buffer, std::uint64_t count, std::vector<Record>& out) {
  buffer.Require(count * sizeof(Record));
  out.resize(static_cast<std::size_t>(count));
  if (count) buffer.GetData(out.data(), static_cast<std::uint32_t>(count * sizeof(Record)));
}

template <typename Record>
bool AppendRecords(CIOBuffer& buffer, const std::vector<Record>& records) {
  return buffer.AddData(records.data(), static_cast<std::uint32_t>(records.size() * sizeof(Record)));
}
