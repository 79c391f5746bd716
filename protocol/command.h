#pragma once
// Commands: everything the terminal and the trading server say to each other
// is a 20-byte header followed by a payload whose layout depends on the
// command id.
//
//   u32 command id | u32 request id | i32 status | u32 reserved | u32 reserved
//
// CCommand<> is the polymorphic base; CCommand<ctRequest, cmdTransparent>
// and its siblings (request_commands.h, response_commands.h) are the
// concrete classes, one per command type and id. The type is not sent: a
// receiver knows from its role which class to build.
#include <cstdint>
#include <string>

#include "protocol/io_buffer.h"

enum CommandType : std::uint32_t {
  ctRequest = 0,
  ctResponse = 1,
  ctAnyType = 0xFFFFFFFFu,  // only as the base class's template argument
};

enum CommandId : std::uint32_t {
  cmdPushedValue = 0,
  cmdRates = 1,
  cmdLogon = 3,
  cmdInstruments = 4,
  cmdGetUserProfile = 6,
  cmdSetUserProfile = 7,
  cmdTransparent = 8,
  cmdChart = 9,
  cmdSysEvents = 10,
  cmdOrder = 11,
  cmdQuote = 12,
  cmdGetRate = 15,
  cmdTransparentBlob = 16,
  cmdAnyId = 0xFFFFFFFFu,  // only as the base class's template argument
};

// The request ids of the two pushed streams.
inline constexpr std::uint32_t kRatesStreamId = 1;
inline constexpr std::uint32_t kSysEventsStreamId = 2;

// "CCommand<ctRequest, cmdTransparent>": the class name used in log texts.
std::string CommandClassName(CommandType type, CommandId id);

struct CommandHeader {
  std::uint32_t commandId = 0;
  std::uint32_t requestId = 0;
  std::int32_t status = 0;   // 0 success; otherwise the server's error code
  std::uint32_t reserved1 = 0;
  std::uint32_t reserved2 = 0;

  // Appends the five words in wire order.
  bool Serialize(CIOBuffer& buffer) const;
  // Reads request id, status and the reserved words (the command id has
  // been read by whoever chose the class). Throws on a shortage.
  bool DeSerialize(CIOBuffer& buffer);
};

template <CommandType Type = ctAnyType, CommandId Id = cmdAnyId>
class CCommand;

template <>
class CCommand<ctAnyType, cmdAnyId> {
 public:
  virtual ~CCommand() = default;
  CCommand(const CCommand&) = delete;
  CCommand& operator=(const CCommand&) = delete;

  // A new buffer with the header and the payload, or null (logged) when an
  // append fails or anything throws.
  virtual CIOBuffer* Serialize() const;
  // Reads the header (after the command id) and the payload from the read
  // position. False (logged) when the buffer ends early or the payload
  // contradicts itself (a count whose records do not fit its bytes, a value
  // the sender never writes). Bytes after the last field are ignored.
  virtual bool DeSerialize(CIOBuffer* buffer);
  // DeSerialize without the log line: for a reader that logs failures of
  // its own, kept to a few lines however many come.
  bool ReadWhole(CIOBuffer* buffer);
  // A new empty response of the matching class; null for responses.
  virtual CCommand* CreateResponse() const { return nullptr; }

  CommandType GetType() const { return m_type; }
  CommandId GetCommandId() const { return static_cast<CommandId>(m_header.commandId); }
  std::uint32_t GetRequestId() const { return m_header.requestId; }
  void SetRequestId(std::uint32_t id) { m_header.requestId = id; }
  std::int32_t GetStatus() const { return m_header.status; }
  void SetStatus(std::int32_t status) { m_header.status = status; }
  const CommandHeader& GetHeader() const { return m_header; }
  // Takes request id, status and reserved words; the command id stays.
  void SetHeader(const CommandHeader& header);

  // The text logged before "Serialize failed" / "DeSerialize failed".
  std::string FailureText(bool serializing) const;

 protected:
  CCommand(CommandType type, CommandId id) : m_type(type) { m_header.commandId = id; }

  // Appends the payload; false when an append fails.
  virtual bool SerializePayload(CIOBuffer& buffer) const = 0;
  // Reads the payload; throws SOCKETSERVER::CException when it ends early, a
  // count announces more than is there or the payload contradicts itself.
  virtual void DeSerializePayload(CIOBuffer& buffer) = 0;

 private:
  CommandType m_type;
  CommandHeader m_header;
};
