#include "protocol/command.h"

#include "foundation/log.h"

namespace {

const char* IdName(CommandId id) {
  switch (id) {
    case cmdPushedValue: return "cmdPushedValue";
    case cmdRates: return "cmdRates";
    case cmdLogon: return "cmdLogon";
    case cmdInstruments: return "cmdInstruments";
    case cmdGetUserProfile: return "cmdGetUserProfile";
    case cmdSetUserProfile: return "cmdSetUserProfile";
    case cmdTransparent: return "cmdTransparent";
    case cmdChart: return "cmdChart";
    case cmdSysEvents: return "cmdSysEvents";
    case cmdOrder: return "cmdOrder";
    case cmdQuote: return "cmdQuote";
    case cmdGetRate: return "cmdGetRate";
    case cmdTransparentBlob: return "cmdTransparentBlob";
    case cmdAnyId: break;
  }
  return "cmdUnknown";
}

// The numbered-query, user-profile, blob and chart classes name themselves
// in their failure texts; the others log the plain texts.
bool NamesItself(CommandType type, CommandId id) {
  switch (id) {
    case cmdTransparent:
    case cmdGetUserProfile:
      return true;
    case cmdSetUserProfile:
      return type == ctRequest;
    case cmdTransparentBlob:
    case cmdChart:
      return type == ctResponse;
    default:
      return false;
  }
}

}  // namespace

std::string CommandClassName(CommandType type, CommandId id) {
  return std::string("CCommand<") + (type == ctRequest ? "ctRequest" : "ctResponse") + ", " + IdName(id) + ">";
}

bool CommandHeader::Serialize(CIOBuffer& buffer) const {
  return buffer.AddData(commandId) && buffer.AddData(requestId) && buffer.AddData(status) &&
         buffer.AddData(reserved1) && buffer.AddData(reserved2);
}

bool CommandHeader::DeSerialize(CIOBuffer& buffer) {
  buffer.Require(16);
  buffer.GetData(requestId);
  buffer.GetData(status);
  buffer.GetData(reserved1);
  buffer.GetData(reserved2);
  return true;
}

void CCommand<>::SetHeader(const CommandHeader& header) {
  const std::uint32_t id = m_header.commandId;
  m_header = header;
  m_header.commandId = id;
}

std::string CCommand<>::FailureText(bool serializing) const {
  const CommandId id = GetCommandId();
  if (!NamesItself(m_type, id)) return serializing ? "Serialize failed" : "DeSerialize failed";
  return CommandClassName(m_type, id) + (serializing ? "  Serialize failed" : " DeSerialize failed");
}

CIOBuffer* CCommand<>::Serialize() const {
  try {
    CIOBufferHolder buffer(new CIOBuffer);
    // A command cut short by a failed append must never be sent.
    if (m_header.Serialize(*buffer) && SerializePayload(*buffer)) return buffer.release();
  } catch (const std::exception&) {
  }
  Log(FailureText(true));
  return nullptr;
}

bool CCommand<>::DeSerialize(CIOBuffer* buffer) {
  if (!buffer) return false;
  if (ReadWhole(buffer)) return true;
  Log(FailureText(false));
  return false;
}

bool CCommand<>::ReadWhole(CIOBuffer* buffer) {
  if (!buffer) return false;
  try {
    m_header.DeSerialize(*buffer);
    DeSerializePayload(*buffer);
  } catch (const std::exception&) {
    return false;
  }
  // Bytes after the last field are left unread: a later server may append
  // fields this terminal does not know, and what it knows is whole.
  return true;
}
