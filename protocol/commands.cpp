// Payload code and response pairing of the concrete command classes.
#include <algorithm>
#include <cstring>

#include "platform/text/text.h"
#include "protocol/request_commands.h"
#include "protocol/response_commands.h"

// --- requests ---

CCommand<>* CCommand<ctRequest, cmdRates>::CreateResponse() const { return new CCommand<ctResponse, cmdRates>; }
// The response carries the same command id as the request, which is what pairs a reply with the
// class that reads it. A new object is made on every call and no pointer to it is kept here, so
// disposing of it falls to the caller.
CCommand<>* CCommand<ctRequest, cmdLogon>::CreateResponse() const { return new CCommand<ctResponse, cmdLogon>; }
CCommand<>* CCommand<ctRequest, cmdInstruments>::CreateResponse() const {
  return new CCommand<ctResponse, cmdInstruments>;
}
CCommand<>* CCommand<ctRequest, cmdGetUserProfile>::CreateResponse() const {
  return new CCommand<ctResponse, cmdGetUserProfile>;
}
CCommand<>* CCommand<ctRequest, cmdSetUserProfile>::CreateResponse() const {
  return new CCommand<ctResponse, cmdSetUserProfile>;
}
CCommand<>* CCommand<ctRequest, cmdTransparent>::CreateResponse() const {
  return new CCommand<ctResponse, cmdTransparent>;
}
CCommand<>* CCommand<ctRequest, cmdChart>::CreateResponse() const { return new CCommand<ctResponse, cmdChart>; }
CCommand<>* CCommand<ctRequest, cmdOrder>::CreateResponse() const { return new CCommand<ctResponse, cmdOrder>; }
CCommand<>* CCommand<ctRequest, cmdQuote>::CreateResponse() const { return new CCommand<ctResponse, cmdQuote>; }
CCommand<>* CCommand<ctRequest, cmdGetRate>::CreateResponse() const {
  return new CCommand<ctResponse, cmdGetRate>;
}

// Converts the name before cutting it, so the limit counts windows-1251 bytes and not UTF-8 bytes.
// The key starts zeroed, so a shorter name is followed by NULs, while a name that fills the field
// has no terminator at all.
UserProfileKey MakeUserProfileKey(std::string_view utf8) {
  UserProfileKey key{};
  const std::string bytes = platform::text::ToCp1251(utf8);
  std::memcpy(key.text, bytes.data(), std::min(bytes.size(), sizeof key.text));
  return key;
}

std::string UserProfileKeyText(const UserProfileKey& key) {
  // The bounded length is needed because a full key has no NUL to stop at.
  const std::size_t length = strnlen(key.text, sizeof key.text);
  return platform::text::FromCp1251(std::string_view(key.text, length));
}

// Key first, then value: DeSerializePayload reads them back in this order, so the two must change
// together. The first failed write ends the chain and is reported as false.
bool CCommand<ctRequest, cmdSetUserProfile>::SerializePayload(CIOBuffer& buffer) const {
  return buffer.AddData(m_key) && buffer.AddString(m_value);
}

void CCommand<ctRequest, cmdSetUserProfile>::DeSerializePayload(CIOBuffer& buffer) {
  buffer.GetData(m_key);
  buffer.GetData(m_value);
}

bool CCommand<ctRequest, cmdTransparent>::SerializePayload(CIOBuffer& buffer) const {
  // The parameter count goes ahead of the parameters because the reader needs it to know how many
  // strings to take.
  if (!buffer.AddData(m_queryNumber) || !buffer.AddData(static_cast<std::uint32_t>(m_params.size()))) return false;
  for (const std::string& param : m_params)
    if (!buffer.AddString(param)) return false;
  return true;
}

void CCommand<ctRequest, cmdTransparent>::DeSerializePayload(CIOBuffer& buffer) {
  std::uint32_t count = 0;
  buffer.GetData(m_queryNumber);
  buffer.GetData(count);
  // This has to come before the reserve: the count is taken from the received bytes and would
  // otherwise size an allocation before being held against the buffer.
  buffer.Require(count);  // each parameter is at least its terminator
  // The loop below appends, so a command that is read into twice would keep its earlier parameters
  // without this.
  m_params.clear();
  m_params.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string param;
    buffer.GetData(param);
    m_params.push_back(std::move(param));
  }
}

// --- responses ---

bool CCommand<ctResponse, cmdInstruments>::SerializePayload(CIOBuffer& buffer) const {
  return buffer.AddData(static_cast<std::uint32_t>(m_instruments.size())) && AppendRecords(buffer, m_instruments);
}

void CCommand<ctResponse, cmdInstruments>::DeSerializePayload(CIOBuffer& buffer) {
  std::uint32_t count = 0;
  buffer.GetData(count);
  ReadRecords(buffer, count, m_instruments);
}

bool CCommand<ctResponse, cmdTransparentBlob>::SerializePayload(CIOBuffer& buffer) const {
  // The base class part comes first, then the block count, then the blocks. DeSerializePayload
  // follows the same order.
  if (!QueryResultCommand::SerializePayload(buffer) || !buffer.AddData(static_cast<std::uint32_t>(m_blocks.size())))
    return false;
  for (const ByteBlock& block : m_blocks)
    if (!buffer.AddBlock(block)) return false;
  return true;
}

void CCommand<ctResponse, cmdTransparentBlob>::DeSerializePayload(CIOBuffer& buffer) {
  QueryResultCommand::DeSerializePayload(buffer);
  std::uint32_t count = 0;
  buffer.GetData(count);
  // Widened before multiplying, because in 32 bits a count of 0x40000000 times 4 would wrap to 0
  // and ask for nothing.
  buffer.Require(std::uint64_t{count} * 4);  // each block is at least its length
  m_blocks.clear();
  // Clearing first makes every block a fresh one, and GetBlock then fills them in place.
  m_blocks.resize(count);
  for (ByteBlock& block : m_blocks) buffer.GetBlock(block);
}

bool CCommand<ctResponse, cmdChart>::SerializePayload(CIOBuffer& buffer) const {
  // The byte length is written between the words and the bytes, since the reader must have it
  // before it can take the bytes.
  return buffer.AddData(m_words) && buffer.AddData(GetByteLength()) && buffer.AddData(m_bytes.data(), GetByteLength());
}

// The bar check runs last because it needs the fields read before it. When it throws, the words
// and bytes are already stored, so the command must not be used as a chart afterwards.
void CCommand<ctResponse, cmdChart>::DeSerializePayload(CIOBuffer& buffer) {
  std::uint32_t length = 0;
  buffer.GetData(m_words);
  buffer.GetData(length);
  ReadRecords(buffer, length, m_bytes);
  // The bars are read by their count: bytes after the last one are left.
  if (std::uint64_t{GetBarCount()} * GetBarWidth() > length)
    throw SOCKETSERVER::CException(CommandClassName(ctResponse, cmdChart),
                                   std::to_string(GetBarCount()) + " bars of " + std::to_string(GetBarWidth()) +
                                       " bytes in " + std::to_string(length) + " bytes");
}

namespace {

// Any status the server answers with is read, those the terminal has no
// text of its own for as an error. Only the terminal's own mark of a lost
// answer is refused: read as an answer, it would tell the trader the order
// was not executed where nothing is known of it.
void RefuseNoAnswerStatus(CommandId id, std::int32_t status) {
  if (status == kNoAnswerStatus)
    throw SOCKETSERVER::CException(CommandClassName(ctResponse, id),
                                   "status " + std::to_string(status) + " is the terminal's own, never the server's");
}

}  // namespace

void CCommand<ctResponse, cmdOrder>::DeSerializePayload(CIOBuffer& buffer) {
  // The record must be read before its status can be tested. A refused status therefore throws
  // with the record already filled in.
  FixedRecordCommand::DeSerializePayload(buffer);
  RefuseNoAnswerStatus(cmdOrder, GetRecord().status);
}

void CCommand<ctResponse, cmdQuote>::DeSerializePayload(CIOBuffer& buffer) {
  // Same order as for cmdOrder: read the record, then test the status it brought.
  FixedRecordCommand::DeSerializePayload(buffer);
  RefuseNoAnswerStatus(cmdQuote, GetRecord().status);
}

bool CCommand<ctResponse, cmdSysEvents>::SerializePayload(CIOBuffer& buffer) const {
  // The count precedes the records, and DeSerializePayload hands it to ReadRecords to know how
  // many to take.
  return buffer.AddData(static_cast<std::uint32_t>(m_events.size())) && AppendRecords(buffer, m_events);
}

void CCommand<ctResponse, cmdSysEvents>::DeSerializePayload(CIOBuffer& buffer) {
  std::uint32_t count = 0;
  buffer.GetData(count);
  ReadRecords(buffer, count, m_events);
}
