#pragma once
// The response classes: what the trading server sends, on request or pushed.
// Records that the data layer turns into typed tables are kept as they came
// (packed records or the raw record bytes).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/command_parts.h"

// Eight bytes, not interpreted.
template <>
class CCommand<ctResponse, cmdPushedValue> final : public FixedRecordCommand<std::array<std::uint8_t, 8>> {
 public:
  CCommand() : FixedRecordCommand(ctResponse, cmdPushedValue) {}
};

// Rates, answered to the one rates request and pushed on request id 1.
template <>
class CCommand<ctResponse, cmdRates> final : public RatesCommand {
 public:
  CCommand() : RatesCommand(ctResponse, cmdRates) {}
};

template <>
class CCommand<ctResponse, cmdGetRate> final : public RatesCommand {
 public:
  CCommand() : RatesCommand(ctResponse, cmdGetRate) {}
};

// The 51-byte logon reply.
template <>
class CCommand<ctResponse, cmdLogon> final : public FixedRecordCommand<LogonReplyRecord> {
 public:
  CCommand() : FixedRecordCommand(ctResponse, cmdLogon) {}
};

// u32 count, then count 65-byte instrument records.
template <>
class CCommand<ctResponse, cmdInstruments> final : public CCommand<> {
 public:
  CCommand() : CCommand<>(ctResponse, cmdInstruments) {}
  std::vector<InstrumentWireRecord>& Instruments() { return m_instruments; }
  const std::vector<InstrumentWireRecord>& Instruments() const { return m_instruments; }

 protected:
  bool SerializePayload(CIOBuffer& buffer) const override;
  void DeSerializePayload(CIOBuffer& buffer) override;

 private:
  std::vector<InstrumentWireRecord> m_instruments;
};

// The value text of a user-profile key.
template <>
class CCommand<ctResponse, cmdGetUserProfile> final : public CCommand<> {
 public:
  CCommand() : CCommand<>(ctResponse, cmdGetUserProfile) {}
  const std::string& GetValue() const { return m_value; }
  void SetValue(std::string utf8) { m_value = std::move(utf8); }

 protected:
  bool SerializePayload(CIOBuffer& buffer) const override { return buffer.AddString(m_value); }
  void DeSerializePayload(CIOBuffer& buffer) override { buffer.GetData(m_value); }

 private:
  std::string m_value;
};

// Empty payload: the header's status says whether the value was stored.
template <>
class CCommand<ctResponse, cmdSetUserProfile> final : public CCommand<> {
 public:
  CCommand() : CCommand<>(ctResponse, cmdSetUserProfile) {}

 protected:
  bool SerializePayload(CIOBuffer&) const override { return true; }
  void DeSerializePayload(CIOBuffer&) override {}
};

// The result of a numbered query.
template <>
class CCommand<ctResponse, cmdTransparent> final : public QueryResultCommand {
 public:
  CCommand() : QueryResultCommand(ctResponse, cmdTransparent) {}
};

// The result of a numbered query followed by u32 block count and that many
// length-prefixed blocks.
template <>
class CCommand<ctResponse, cmdTransparentBlob> final : public QueryResultCommand {
 public:
  CCommand() : QueryResultCommand(ctResponse, cmdTransparentBlob) {}
  std::vector<ByteBlock>& Blocks() { return m_blocks; }
  const std::vector<ByteBlock>& Blocks() const { return m_blocks; }

 protected:
  bool SerializePayload(CIOBuffer& buffer) const override;
  void DeSerializePayload(CIOBuffer& buffer) override;

 private:
  std::vector<ByteBlock> m_blocks;
};

// Bars: five u32 words, u32 byte length, the bars in their packed form. Of
// the words, the third is the price divisor, the fourth chooses the bar
// width (not 0: 26-byte bars, 0: 18-byte bars), the fifth is the bar count.
// The bars are read by their count; bytes after the last are ignored.
template <>
class CCommand<ctResponse, cmdChart> final : public CCommand<> {
 public:
  CCommand() : CCommand<>(ctResponse, cmdChart) {}

  std::array<std::uint32_t, 5>& Words() { return m_words; }
  const std::array<std::uint32_t, 5>& Words() const { return m_words; }
  std::uint32_t GetPriceDivisor() const { return m_words[2]; }
  bool HasLongBars() const { return m_words[3] != 0; }
  std::uint32_t GetBarWidth() const { return HasLongBars() ? sizeof(LongBarRecord) : sizeof(ShortBarRecord); }
  std::uint32_t GetBarCount() const { return m_words[4]; }
  std::uint32_t GetByteLength() const { return static_cast<std::uint32_t>(m_bytes.size()); }
  const std::uint8_t* GetBytes() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }
  void SetBytes(std::vector<std::uint8_t> bytes) { m_bytes = std::move(bytes); }

 protected:
  bool SerializePayload(CIOBuffer& buffer) const override;
  void DeSerializePayload(CIOBuffer& buffer) override;

 private:
  std::array<std::uint32_t, 5> m_words{};
  std::vector<std::uint8_t> m_bytes;
};

// Server events, pushed on request id 2: u32 count, then 24-byte records.
template <>
class CCommand<ctResponse, cmdSysEvents> final : public CCommand<> {
 public:
  CCommand() : CCommand<>(ctResponse, cmdSysEvents) {}
  std::vector<SysEventRecord>& Events() { return m_events; }
  const std::vector<SysEventRecord>& Events() const { return m_events; }

 protected:
  bool SerializePayload(CIOBuffer& buffer) const override;
  void DeSerializePayload(CIOBuffer& buffer) override;

 private:
  std::vector<SysEventRecord> m_events;
};

// The statuses the server answers an order or a quote with: -1 the trade to
// close does not exist, -2 bad account or lots, -3 bad instrument, -4
// market closed, 1 and 4 accepted, 2 requote, 3 quoted, 10 done, 13 margin
// short, 14 price too close to the market, 15 timed out; any other is an
// error of the server's and read as such. -11 is the terminal's own mark of
// an order or quote that got no answer, which no server sends: a reply
// carrying it is damaged.
inline constexpr std::int32_t kNoAnswerStatus = -11;

template <>
class CCommand<ctResponse, cmdOrder> final : public FixedRecordCommand<OrderStatusRecord> {
 public:
  CCommand() : FixedRecordCommand(ctResponse, cmdOrder) {}

 protected:
  // Refuses the terminal's own no-answer status.
  void DeSerializePayload(CIOBuffer& buffer) override;
};

template <>
class CCommand<ctResponse, cmdQuote> final : public FixedRecordCommand<QuoteStatusRecord> {
 public:
  CCommand() : FixedRecordCommand(ctResponse, cmdQuote) {}

 protected:
  // Refuses the terminal's own no-answer status.
  void DeSerializePayload(CIOBuffer& buffer) override;
};
