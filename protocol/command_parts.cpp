/*
 * Converts rates and query results between their members and the wire layout. Writing stops at the
 * first append that fails; reading checks the announced sizes against the buffer before it fills
 * the vectors.
 */
#include "protocol/command_parts.h"

std::vector<RateTick> RatesCommand::Ticks() const {
  std::vector<RateTick> ticks;
  ticks.reserve(TickCount());
  for (const ShortTickRecord& t : m_short) ticks.push_back({t.instrumentId, t.time, t.bidPoints, t.spreadPoints});
  for (const LongTickRecord& t : m_long) ticks.push_back({t.instrumentId, t.time, t.bidPoints, t.spreadPoints});
  return ticks;
}

bool RatesCommand::SerializePayload(CIOBuffer& buffer) const {
  // Each count travels in one byte, so 256 ticks would be announced as 0 and the reader would lose
  // its place.
  if (m_short.size() > 255 || m_long.size() > 255) return false;
  return buffer.AddByte(static_cast<std::uint8_t>(m_short.size())) &&
         buffer.AddByte(static_cast<std::uint8_t>(m_long.size())) && AppendRecords(buffer, m_short) &&
         AppendRecords(buffer, m_long);
}

void RatesCommand::DeSerializePayload(CIOBuffer& buffer) {
  std::uint8_t shortCount = 0;
  std::uint8_t longCount = 0;
  buffer.Require(2);
  buffer.GetData(shortCount);
  buffer.GetData(longCount);
  // Both lists are checked together before either is read: 3 short and 2 long ticks need 3 * 12 +
  // 2 * 15 = 66 bytes. On a shortage the old ticks stay.
  buffer.Require(std::uint64_t{shortCount} * sizeof(ShortTickRecord) + std::uint64_t{longCount} * sizeof(LongTickRecord));
  ReadRecords(buffer, shortCount, m_short);
  ReadRecords(buffer, longCount, m_long);
}

void QueryResultCommand::SetRecords(std::uint32_t count, const void* bytes, std::uint32_t length) {
  m_recordCount = count;
  const auto* first = static_cast<const std::uint8_t*>(bytes);
  // Null bytes count as length 0, while the record count is stored as given. The source must not
  // lie inside m_bytes, which assign overwrites.
  m_bytes.assign(first, first + (bytes ? length : 0));
}

CIOBuffer* QueryResultCommand::CreateRecordBuffer() const {
  CIOBufferHolder buffer(new CIOBuffer);
  if (!buffer->AddData(m_bytes.data(), GetByteLength())) return nullptr;
  return buffer.release();
}

bool QueryResultCommand::SerializePayload(CIOBuffer& buffer) const {
  return buffer.AddData(m_recordCount) && buffer.AddData(GetByteLength()) &&
         buffer.AddData(m_bytes.data(), GetByteLength());
}

void QueryResultCommand::DeSerializePayload(CIOBuffer& buffer) {
  std::uint32_t length = 0;
  buffer.GetData(m_recordCount);
  buffer.GetData(length);
  ReadRecords(buffer, length, m_bytes);
  // Five records in 3 bytes are refused, 3 in 3 pass, and 5 in 0 bytes are let through. The
  // members already hold the new values when this throws.
  if (length != 0 && m_recordCount > length)
    throw SOCKETSERVER::CException("QueryResultCommand", std::to_string(m_recordCount) + " records in " +
                                                             std::to_string(length) + " bytes");
}
